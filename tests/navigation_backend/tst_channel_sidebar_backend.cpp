/*
 * Drives the channel sidebar with mouse clicks and drags as one or two users, then checks the
 * result in the database as well as in the list shown. SharedServer sets up a server both users
 * belong to, and SidebarUser::openSidebar selects it and waits for the expected rows. Changes
 * reach the list and the stored rows at different times, so the tests poll with waitUntil before
 * they compare. Exceptions from the awaited tasks are caught in each test and reported as
 * failures.
 */
#include "tst_channel_sidebar_backend.h"

#include "client_user.h"
#include "config/theme_manager.h"
#include "config/theme_mode.h"
#include "core/errors.h"
#include "models/permission.h"
#include "module/app_context.h"
#include "module/backend_session.h"
#include "providers/role_providers.h"
#include "providers/server_providers.h"
#include "providers/social_providers.h"
#include "services/role_service.h"
#include "supabase/supabase_client.h"
#include "support/coro_test.h"
#include "support/drag.h"
#include "support/text.h"
#include "ui/dashboard/sidebar_wiring.h"
#include "ui/kit/overlay_layer.h"
#include "ui/kit/reorderable_column.h"
#include "ui/panels/category_header.h"
#include "ui/panels/channel_item.h"
#include "ui/panels/channel_sidebar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <memory>

using quenli::testing::s;

using namespace quenli;
using namespace quenli::testing;

namespace {

/// A user of the whole client with the main screen's state and a page that
/// holds the channel sidebar and the overlay layer its dialogs open on.
struct SidebarUser : ClientUser {
    explicit SidebarUser(const QString &stem)
        : ClientUser(stem)
    {
        themeMode = std::make_unique<config::ThemeModeNotifier>(context->preferences());
        // The manager is built on *themeMode, so the notifier has to be created first; the member
        // order also destroys it last of the two.
        theme = std::make_unique<config::ThemeManager>(*themeMode, nullptr, std::chrono::milliseconds(0));
        page.resize(400, 800);
        page.show();
        layer = new ui::kit::OverlayLayer(&page);
        openFlow();
    }

    ~SidebarUser() override
    {
        // The sidebar goes before the flow, theme and session it was built with. The QPointer is
        // null if no sidebar was opened, and deleting null does nothing.
        delete sidebar.data();
        flow.reset();
    }

    ui::dashboard::ServerActionDeps deps()
    {
        ui::panels::PanelDeps panels { session->auth(), session->presence(), session->servers(), session->permissions(),
            session->messages(), session->social(), session->roles(), *theme, context->errorZone() };
        return { panels, session->voice(), layer, nullptr, context->clock(), {}, {} };
    }

    /// Shows the sidebar once the selected server `serverId` shows `keys`.
    ui::panels::ChannelSidebar *openSidebar(const QString &serverId, const QStringList &keys)
    {
        // Selected afresh, so the server's roles and overrides load as they are now.
        session->servers().selectedServerIdProvider.set(std::nullopt);
        // Lets the cleared selection take effect by itself, so that setting the same server id
        // again counts as a change.
        settle();
        session->servers().selectedServerIdProvider.set(serverId);
        sidebar = ui::dashboard::makeChannelSidebar(deps(), {}, &page);
        sidebar->setGeometry(0, 0, 240, 800);
        sidebar->show();
        // A timeout is not reported here and the sidebar is returned all the same, so a caller
        // that relies on the list compares shownKeys() itself. An empty `keys` already matches a
        // list that has not been filled.
        waitUntil([&] { return shownKeys() == keys; });
        settle();
        return sidebar;
    }

    QStringList shownKeys() const
    {
        // The keys come from the model in display order: "cat-" plus the id for a category header,
        // "ch-" plus the id for a channel. With no sidebar the list is empty.
        QStringList out;
        if (sidebar) {
            for (const ui::panels::SidebarItem &item : sidebar->model().items)
                out.append(item.key());
        }
        return out;
    }

    std::unique_ptr<config::ThemeModeNotifier> themeMode;
    std::unique_ptr<config::ThemeManager> theme;
    QWidget page;
    ui::kit::OverlayLayer *layer = nullptr;
    QPointer<ui::panels::ChannelSidebar> sidebar;
};

// Fetches one row by id through the given user's client. An empty object means that no row came
// back, which the deletion test uses as its proof.
QJsonObject row(supabase::SupabaseClient &client, const QString &table, const QString &id)
{
    auto query = client.from(table);
    query.select().eq(s(u"id"), id);
    const QJsonArray rows = runTask(query.execute());
    return rows.isEmpty() ? QJsonObject() : rows.first().toObject();
}

// The server's stored order of channel ids, which also holds channels a user's sidebar leaves out.
// A missing row or a null column gives an empty list.
QStringList channelOrder(supabase::SupabaseClient &client, const QString &serverId)
{
    QStringList ids;
    for (const QJsonValue &id : row(client, s(u"servers"), serverId).value(s(u"channel_order")).toArray())
        ids.append(id.toString());
    return ids;
}

/// A server of `owner`'s that `member` joined, with its categories Text and
/// Voice and the channels general@Text and General@Voice it starts with.
struct SharedServer {
    // Every step waits for the one before: the server must exist before its invite, and the invite
    // before the member can use it. The ids are read back last, since the server comes with its
    // categories and channels.
    SharedServer(SidebarUser &owner, SidebarUser &member)
    {
        owner.session->servers().serversProvider.get();
        serverId = runTask(owner.session->servers().serversProvider.get().create(unique(s(u"Club")))).id;
        // The code is chosen here and inserted directly, so the member can redeem it without
        // reading it back.
        const QString code = newInviteCode();
        runTask(owner.session->client()
                    .from(s(u"server_invites"))
                    .insert(QJsonObject {
                        { s(u"server_id"), serverId }, { s(u"created_by"), owner.id() }, { s(u"code"), code } })
                    .execute());
        runTask(member.session->social().inviteServiceProvider.get().useInvite(code, member.id()));
        // Brings the new server into the member's own list, which was not part of the join call.
        runTask(member.session->servers().serversProvider.get().refresh());
        auto &channels = owner.session->servers().channelServiceProvider.get();
        for (const models::ChannelCategory &category : runTask(channels.fetchCategories(serverId)))
            categoryIds.insert(category.name, category.id);
        // QHash keys are case-sensitive, so the text channel "general" and the voice channel
        // "General" stay separate entries.
        for (const models::Channel &channel : runTask(channels.fetchChannels(serverId)))
            channelIds.insert(channel.name, channel.id);
    }
    QString serverId;
    QHash<QString, QString> categoryIds;
    QHash<QString, QString> channelIds;
};

} // namespace

// Bob reorders a list that lacks one channel; the stored order must still keep that channel where
// it was. Two users are needed: Bob drags with the partial view, and Ann reads the full result.
void TestChannelSidebarBackend::aHiddenChannelKeepsItsPlaceAfterADrag()
{
    try {
        SidebarUser ann(s(u"ann"));
        SidebarUser bob(s(u"bob"));
        SharedServer server(ann, bob);
        auto &channels = ann.session->servers().channelServiceProvider.get();
        auto &roles = ann.session->roles().roleServiceProvider.get();
        const QString text = server.categoryIds.value(s(u"Text"));
        const QString voice = server.categoryIds.value(s(u"Voice"));
        const QString general = server.channelIds.value(s(u"general"));
        const QString lounge = server.channelIds.value(s(u"General"));
        const QString secret
            = runTask(channels.createChannel(text, s(u"secret"), server.serverId, models::ChannelType::Text)).id;
        const QString news
            = runTask(channels.createChannel(text, s(u"news"), server.serverId, models::ChannelType::Text)).id;
        // Puts "secret" between two channels Bob can see, so a reorder that ignored hidden
        // channels would visibly displace or lose it.
        runTask(channels.updateChannelOrder(server.serverId, { general, secret, news, lounge }));

        // Bob manages channels but is below Ann, and nobody but Ann sees "secret".
        models::Role everyone;
        // The default role is recognised by its flag, not by its name or its position in the list.
        for (const models::Role &role : runTask(roles.fetchRoles(server.serverId))) {
            if (role.isDefault)
                everyone = role;
        }
        const models::Role mods = runTask(roles.createRole(s(u"Mods"), server.serverId));
        // ManageChannels is added to the bits the new role already has, so its other permissions
        // stay.
        runTask(roles.updateRole(mods.id, std::nullopt, services::ColorUpdate::keep(),
            models::Permissions::grant(mods.permissions, models::Permission::ManageChannels)));
        QString bobMember;
        for (const QJsonObject &member :
            runTask(ann.session->servers().serverServiceProvider.get().fetchMembersWithProfiles(server.serverId))) {
            // Roles are assigned to a membership, so the id needed is that of the member row, not
            // Bob's user id.
            if (member.value(s(u"user_id")).toString() == bob.id())
                bobMember = member.value(s(u"id")).toString();
        }
        runTask(roles.assignRole(bobMember, mods.id));
        const qint64 view = models::Permissions::grant(0, models::Permission::ViewChannel);
        runTask(roles.setChannelOverride(secret, everyone.id, 0, view));
        // Bob holds Mods besides the default role, so the override is set for both.
        runTask(roles.setChannelOverride(secret, mods.id, 0, view));

        const QStringList before { s(u"cat-") + text, s(u"ch-") + general, s(u"ch-") + news, s(u"cat-") + voice,
            s(u"ch-") + lounge };
        auto *sidebar = bob.openSidebar(server.serverId, before);
        QCOMPARE(bob.shownKeys(), before);
        // The permission can arrive after the list does, and the drag depends on it, so matching
        // rows alone are not enough to start.
        QVERIFY(waitUntil([&] { return sidebar->model().manageChannels; }));

        // general goes directly under the Voice header: into Voice, first there.
        dragBy(sidebar->channelItem(general), 85);
        // The drop is saved asynchronously; polling the first stored id tells when the new order
        // has been written.
        QVERIFY(waitUntil([&] { return channelOrder(ann.session->client(), server.serverId).first() == news; }));
        // Bob's visible order goes from general, news, lounge to news, general, lounge. Those
        // three fill the places 0, 2 and 3 that visible channels held before, and "secret" keeps
        // place 1, which gives news, secret, general, lounge.
        QCOMPARE(channelOrder(ann.session->client(), server.serverId), (QStringList { news, secret, general, lounge }));
        // The category is stored on the channel's own row, apart from the server's order, so it is
        // waited for separately.
        QVERIFY(waitUntil([&] {
            return row(ann.session->client(), s(u"channels"), general).value(s(u"category_id")).toString() == voice;
        }));
        // Bob's open sidebar must follow without being reopened: general now stands under the
        // Voice header, ahead of lounge.
        QVERIFY(waitUntil([&] {
            return bob.shownKeys()
                == QStringList { s(u"cat-") + text, s(u"ch-") + news, s(u"cat-") + voice, s(u"ch-") + general,
                       s(u"ch-") + lounge };
        }));

        // Ann, who sees every channel, finds "secret" still between the two it sat between.
        auto *own = ann.openSidebar(server.serverId,
            { s(u"cat-") + text, s(u"ch-") + news, s(u"ch-") + secret, s(u"cat-") + voice, s(u"ch-") + general,
                s(u"ch-") + lounge });
        // openSidebar() does not fail on a mismatch, so this is the actual check. Index 0 is the
        // Text header, 1 is news and 2 is "secret".
        QCOMPARE(ann.shownKeys().at(2), s(u"ch-") + secret);
        QVERIFY(own);
        QVERIFY(ann.errors.isEmpty());
        QVERIFY(bob.errors.isEmpty());
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

// Creates a channel through the menu and dialog, then compares the stored order before and after
// to show where it was added.
void TestChannelSidebarBackend::createdChannelsAreTrimmedAndLast()
{
    try {
        SidebarUser ann(s(u"ann"));
        auto &servers = ann.session->servers();
        servers.serversProvider.get();
        const QString serverId = runTask(servers.serversProvider.get().create(unique(s(u"Club")))).id;
        auto *sidebar = ann.openSidebar(serverId, {});
        // The ids are not known here, so the list was opened with no expected keys and is waited
        // for by size: two categories and two channels make 4 items.
        QVERIFY(waitUntil([&] { return sidebar->model().items.size() == 4; }));
        const QStringList before = channelOrder(ann.session->client(), serverId);

        // The list's empty space: Create Channel, as voice, with blanks around the name.
        QTest::mouseClick(sidebar->column()->widget(), Qt::RightButton, {}, QPoint(30, 400));
        QMenu *menu = nullptr;
        // The menu is a popup window of its own, so it is looked up through the application rather
        // than among the sidebar's children.
        QVERIFY(
            waitUntil([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr; }));
        QTest::mouseClick(menu->findChild<QWidget *>(s(u"contextMenu.item:Create Channel")), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return ann.layer->top() != nullptr; }));
        ui::kit::Modal *modal = ann.layer->top();
        modal->findChild<QLineEdit *>(s(u"createChannel.field"))->setText(s(u"  news "));
        modal->findChild<QAbstractButton *>(s(u"createChannel.voice"))->click();
        modal->findChild<QAbstractButton *>(s(u"createChannel.submit"))->click();

        // Waits for the stored order to grow by one rather than for the dialog to close, since the
        // checks below read the database.
        QVERIFY(waitUntil([&] { return channelOrder(ann.session->client(), serverId).size() == before.size() + 1; }));
        const QStringList after = channelOrder(ann.session->client(), serverId);
        // The old ids must be an unchanged prefix; then the one extra id, after.last(), is the new
        // channel.
        QCOMPARE(after.mid(0, before.size()), before);
        const QJsonObject created = row(ann.session->client(), s(u"channels"), after.last());
        QCOMPARE(created.value(s(u"name")).toString(), s(u"news"));
        QCOMPARE(created.value(s(u"type")).toString(), s(u"voice"));
        // The menu was opened on empty space, outside any category. isNull() is true only for a
        // JSON null, so a missing row or field would fail here too.
        QVERIFY(created.value(s(u"category_id")).isNull());
        // Last in the stored order but first on screen, because channels without a category are
        // listed above the category headers.
        QVERIFY(waitUntil([&] { return ann.shownKeys().first() == s(u"ch-") + after.last(); }));
        QVERIFY(ann.errors.isEmpty());
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

// Runs the dialog twice, cancelled and then confirmed, so the first pass shows that opening it
// deletes nothing.
void TestChannelSidebarBackend::deletingACategoryLeavesItsChannelsUncategorised()
{
    try {
        SidebarUser ann(s(u"ann"));
        SidebarUser bob(s(u"bob"));
        SharedServer server(ann, bob);
        const QString text = server.categoryIds.value(s(u"Text"));
        const QString voice = server.categoryIds.value(s(u"Voice"));
        const QString general = server.channelIds.value(s(u"general"));
        const QString lounge = server.channelIds.value(s(u"General"));
        auto *sidebar = ann.openSidebar(
            server.serverId, { s(u"cat-") + text, s(u"ch-") + general, s(u"cat-") + voice, s(u"ch-") + lounge });
        QVERIFY(sidebar);

        // Opens the Voice header's menu, picks Delete Category and presses one of the two buttons.
        // It ends only when the layer is empty, so the next call cannot take the old dialog for
        // the new one.
        auto answer = [&](bool confirm) {
            QTest::mouseClick(sidebar->categoryHeader(voice), Qt::RightButton, {}, QPoint(30, 20));
            QMenu *menu = nullptr;
            QVERIFY(waitUntil(
                [&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr; }));
            QTest::mouseClick(menu->findChild<QWidget *>(s(u"contextMenu.item:Delete Category")), Qt::LeftButton);
            QVERIFY(waitUntil([&] { return ann.layer->top() != nullptr; }));
            ann.layer->top()
                ->findChild<QAbstractButton *>(confirm ? s(u"deleteCategory.confirm") : s(u"deleteCategory.cancel"))
                ->click();
            QVERIFY(waitUntil([&] { return ann.layer->top() == nullptr; }));
        };
        answer(false);
        // Gives any request started by Cancel time to finish; checking the row at once could pass
        // before a deletion arrived.
        QVERIFY(ann.settle());
        QVERIFY(!row(ann.session->client(), s(u"channel_categories"), voice).isEmpty());

        answer(true);
        // Its channel comes first, outside every category, for the owner and for members.
        const QStringList after { s(u"ch-") + lounge, s(u"cat-") + text, s(u"ch-") + general };
        // Before, the list was Text, general, Voice, lounge. Without the Voice header, lounge has
        // no category and moves above Text.
        QVERIFY(waitUntil([&] { return ann.shownKeys() == after; }));
        QVERIFY(row(ann.session->client(), s(u"channel_categories"), voice).isEmpty());
        // Also proves that the channel itself survived: a deleted row would give an undefined
        // value, for which isNull() is false.
        QVERIFY(row(ann.session->client(), s(u"channels"), lounge).value(s(u"category_id")).isNull());
        // Bob's sidebar is first opened here, so his list is loaded after the deletion and must
        // match Ann's.
        bob.openSidebar(server.serverId, after);
        QCOMPARE(bob.shownKeys(), after);
        QVERIFY(ann.errors.isEmpty());
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}
