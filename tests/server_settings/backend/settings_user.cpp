/*
 * Drives the client as a signed-in user and prepares servers, roles and members for the backend
 * tests. A RankedServer is built first through the owner's services, with joinServer bringing the
 * member in. After that a user calls select() to load the server, opens a dialog, waits for it by
 * name and clicks widgets by name. Most helpers run their requests to the end before they return.
 * A helper that cannot go on throws, so callers need a catch block.
 */
#include "settings_user.h"

#include "config/theme_manager.h"
#include "config/theme_mode.h"
#include "core/errors.h"
#include "module/backend_session.h"
#include "providers/permission_providers.h"
#include "providers/role_providers.h"
#include "providers/server_providers.h"
#include "supabase/supabase_client.h"
#include "support/backend_main.h"
#include "support/coro_test.h"
#include "ui/dashboard/dashboard_wiring.h"
#include "ui/kit/network_image_cache.h"
#include "ui/kit/overlay_layer.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/server_settings/server_settings_wiring.h"
#include "utils/friendly_error.h"

#include <QAbstractButton>
#include <QJsonObject>
#include <QTest>

#include <stdexcept>

namespace quenli::testing {

SettingsUser::SettingsUser(const QString &stem)
    : ClientUser(stem)
{
    // Each object here takes the ones made before it: the theme needs the mode, and the pictures
    // and avatars need the image cache.
    themeMode = std::make_unique<config::ThemeModeNotifier>(context->preferences());
    theme = std::make_unique<config::ThemeManager>(*themeMode, nullptr, std::chrono::milliseconds(0));
    images = std::make_shared<ui::kit::NetworkImageCache>(
        ui::dashboard::imageFetch(), imageDir.path(), context->errorZone());
    pictures = ui::dashboard::storagePictures(session->client(), images);
    avatars = ui::dashboard::storageAvatars(session->client(), *images);
    transport->observe = [this](const supabase::HttpRequest &request) { sent.append(request); };
    page.resize(1000, 800);
    page.show();
    // The page owns the layer and the message host, so the two raw pointers are not deleted here.
    // The page is declared after the theme and the images, so its widgets are gone before those
    // are.
    layer = new ui::kit::OverlayLayer(&page);
    snacks = new ui::kit::SnackBarHost(&page, *theme, std::chrono::seconds(30));
    snacks->setObjectName(ui::kit::SnackBarHost::kRootName);
}

SettingsUser::~SettingsUser()
{
    // The observer appends to `sent`, which is destroyed before the ClientUser base is taken down.
    // A request sent during that time would otherwise write to a dead list.
    transport->observe = nullptr;
}

ui::kit::Modal *SettingsUser::openSettings()
{
    return ui::server_settings::showServerSettings(ui::server_settings::serverSettingsDepsOf(
        *session, *theme, context->errorZone(), layer, pictures, avatars.get(), &fakes.files));
}

// The result of the wait is not used. The top modal is read again, so a timeout or another modal
// on top gives null, which the caller must check.
ui::kit::Modal *SettingsUser::waitForModal(const QString &name)
{
    waitUntil([&] { return layer->top() && layer->top()->objectName() == name; });
    ui::kit::Modal *top = layer->top();
    return top && top->objectName() == name ? top : nullptr;
}

void SettingsUser::click(const QString &name)
{
    auto *widget = find(name);
    // Throwing ends the test through its catch block. A QVERIFY here would only return from this
    // helper and let the caller go on.
    if (!widget)
        throw std::runtime_error((QStringLiteral("no widget ") + name).toStdString());
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(widget->width() / 2, widget->height() / 2));
}

void SettingsUser::select(const QString &serverId)
{
    auto &servers = session->servers();
    // The list is read again first because the server may have come about outside this client's
    // provider, as it does when joinServer sends the join request itself.
    runTask(servers.serversProvider.get().refresh());
    servers.selectedServerIdProvider.set(serverId);
    servers.serverMembersProvider.get();
    session->roles().serverRolesProvider.get();
    // Waits for four things: the selected server, its members, its roles and the user's own rank.
    // A member without roles ranks 1, so 0 is taken as not yet known.
    const bool loaded = waitUntil([&] {
        const auto server = servers.selectedServerProvider.read();
        return server && server->id == serverId && !servers.serverMembersProvider.read().isEmpty()
            && !session->roles().serverRolesProvider.read().isEmpty()
            && session->permissions().highestRolePositionProvider(id()).read() > 0;
    });
    if (!loaded)
        throw std::runtime_error("the selected server did not load");
}

QList<QByteArray> SettingsUser::writesTo(const QString &table, const QByteArray &method) const
{
    QList<QByteArray> bodies;
    for (const supabase::HttpRequest &request : sent) {
        // The path ends before the query string, so filters do not matter, and the slash before
        // the table name keeps "bans" from matching "server_bans". Bodies come in sending order,
        // from everything since `sent` was last cleared.
        if (request.method == method && request.url.path().endsWith(QStringLiteral("/rest/v1/") + table))
            bodies.append(request.body);
    }
    return bodies;
}

// Stops at the first write that goes through, so later ones do not run on changed data. An
// exception other than PostgrestError passes on to the caller.
QString firstAccepted(const QList<RefusedWrite> &writes)
{
    for (const RefusedWrite &write : writes) {
        const QString name = QString::fromLatin1(write.name);
        try {
            write.write();
            return name + QStringLiteral(": accepted");
        } catch (const core::PostgrestError &error) {
            // Both must fit, the code and the text a user would read. Otherwise the error is
            // returned after the write's name.
            if (error.code() != QStringLiteral("42501")
                || utils::friendlyError(error) != QStringLiteral("You don't have permission to do that."))
                return name + QStringLiteral(": ") + error.textForm();
        }
    }
    return {};
}

// Rows hidden from this client by the row rules are simply missing, so an empty result does not
// prove that the table has none.
QJsonArray rowsWhere(
    supabase::SupabaseClient &client, const QString &table, const QString &column, const QString &value)
{
    auto query = client.from(table);
    query.select().eq(column, value);
    return runTask(query.execute());
}

RankedServer::RankedServer(SettingsUser &owner, SettingsUser &member)
{
    using models::Permission;
    using models::Permissions;
    auto &client = owner.session->client();
    owner.session->servers().serversProvider.get();
    serverId = runTask(owner.session->servers().serversProvider.get().create(unique(QStringLiteral("Guild")))).id;
    for (const QJsonValue &row :
        rowsWhere(client, QStringLiteral("server_roles"), QStringLiteral("server_id"), serverId)) {
        if (row[QStringLiteral("is_default")].toBool())
            d = row[QStringLiteral("id")].toString();
    }
    auto &roles = owner.session->roles().roleServiceProvider.get();
    // createRole takes no mask, so the permissions go in with a second call.
    auto make = [&](const QString &name, qint64 mask) {
        const QString id = runTask(roles.createRole(name, serverId)).id;
        runTask(roles.updateRole(id, std::nullopt, services::ColorUpdate::keep(), mask));
        return id;
    };
    r1 = make(QStringLiteral("r1"), Permissions::grant(Permissions::newRole, Permission::BanMembers));
    r2 = make(QStringLiteral("r2"),
        Permissions::grant(Permissions::grant(Permissions::newRole, Permission::ManageRoles), Permission::KickMembers));
    r3 = make(QStringLiteral("r3"), Permissions::newRole);
    x = make(QStringLiteral("x"), Permissions::newRole);
    // The owner may leave a role out of the order: then it ranks above all.
    runTask(roles.updateRoleOrder(serverId, { d, r1, r2, r3 }));

    // Joining comes before the role is given, because assignRole takes the id of the membership
    // row and not the user's id.
    memberId = joinServer(owner, member, serverId);
    runTask(roles.assignRole(memberId, r2));
}

QString joinServer(SettingsUser &owner, SettingsUser &member, const QString &serverId)
{
    auto &client = owner.session->client();
    const QString code = newInviteCode();
    runTask(client.from(QStringLiteral("server_invites"))
                .insert(QJsonObject { { QStringLiteral("server_id"), serverId },
                    { QStringLiteral("created_by"), owner.id() }, { QStringLiteral("code"), code } })
                .execute());
    // The join runs in the member's own session, while the invite is written and the new row read
    // back in the owner's.
    runTask(member.session->client().rpc(
        QStringLiteral("join_server"), QJsonObject { { QStringLiteral("p_code"), code } }));
    auto members = client.from(QStringLiteral("server_members"));
    members.select().eq(QStringLiteral("server_id"), serverId).eq(QStringLiteral("user_id"), member.id());
    return runTask(members.single())[QStringLiteral("id")].toString();
}

// If the viewer cannot see the server there is no row, first() is an undefined value and the list
// is empty. Role x is not in the order that the constructor stores.
QStringList RankedServer::order(SettingsUser &viewer) const
{
    const QJsonArray rows
        = rowsWhere(viewer.session->client(), QStringLiteral("servers"), QStringLiteral("id"), serverId);
    QStringList ids;
    for (const QJsonValue &id : rows.first()[QStringLiteral("role_order")].toArray())
        ids.append(id.toString());
    return ids;
}

} // namespace quenli::testing
