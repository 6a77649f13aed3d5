/*
 * Connects the server settings screen to the providers, services and dialogs behind it.
 * showServerSettings() puts the dependencies into a shared context, opens the screen as a modal
 * and builds a section when the screen asks for one. Sections get their models through refreshes
 * tied to the providers, and user actions run as coroutines detached into the error zone: ask,
 * write, then report a failure where the section was shown. The context is held by shared pointer
 * in each callback and coroutine, so an action in progress can outlast the screen that started it.
 */
#include "ui/server_settings/server_settings_wiring.h"

#include "core/error_zone.h"
#include "core/errors.h"
#include "module/backend_session.h"
#include "platform/host_contract.h"
#include "providers/auth_providers.h"
#include "providers/extension_queries.h"
#include "providers/permission_providers.h"
#include "providers/role_providers.h"
#include "providers/server_providers.h"
#include "services/extension_service.h"
#include "services/server_service.h"
#include "state/verbs.h"
#include "ui/kit/image_chooser.h"
#include "ui/kit/overlay_layer.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/refresh_on.h"
#include "ui/server_settings/bans_wiring.h"
#include "ui/server_settings/channel_permissions_wiring.h"
#include "ui/server_settings/extensions_wiring.h"
#include "ui/server_settings/members_wiring.h"
#include "ui/server_settings/overview_section.h"
#include "ui/server_settings/role_editor.h"
#include "ui/server_settings/roles_section.h"
#include "ui/server_settings/server_settings_screen.h"
#include "ui/server_settings/settings_dialogs.h"

#include <QFile>

namespace quenli::ui::server_settings {

namespace {

using models::Permission;

/// What every part of the screen shares; lives as long as the longest of them.
struct ServerSettingsContext {
    // Must stay the first member. The references below are bound to what this stored copy holds,
    // as the constructor's argument has been moved from by then, and members are initialised in
    // the order of declaration.
    ServerSettingsDeps deps;
    providers::ServerProviders &servers;
    providers::RoleProviders &roles;
    providers::PermissionProviders &permissions;
    providers::AuthProviders &auth;

    explicit ServerSettingsContext(ServerSettingsDeps d)
        : deps(std::move(d))
        , servers(deps.servers)
        , roles(deps.roles)
        , permissions(deps.permissions)
        , auth(deps.auth)
    {
    }

    // Read afresh on each call, so callers see the server selected now. A coroutine that must stay
    // with one server keeps its own copy across a wait.
    std::optional<models::Server> server() const { return servers.selectedServerProvider.read(); }
    QStringList roleOrder() const
    {
        const auto selected = server();
        return selected ? selected->roleOrder : QStringList();
    }
    RoleViewer viewer() const
    {
        // Without a signed-in user the viewer is a default RoleViewer. Ownership needs both a
        // selected server and a matching user id.
        const auto &me = auth.currentUserProvider.read();
        if (!me)
            return {};
        const auto selected = server();
        return { selected && selected->ownerId == me->id, permissions.highestRolePositionProvider(me->id).read() };
    }
    /// The viewer's server-level mask.
    qint64 held() const
    {
        // Without a user the mask is 0, meaning no permission bits at all.
        const auto &me = auth.currentUserProvider.read();
        return me ? permissions.effectivePermissionsProvider(me->id).read() : 0;
    }
    std::optional<models::Role> role(const QString &id) const
    {
        // Looks the role up by id in the current list. The result is empty when the role has gone
        // since its row was drawn, and the callers then do nothing.
        for (const models::Role &role : roles.serverRolesProvider.read()) {
            if (role.id == id)
                return role;
        }
        return std::nullopt;
    }
    /// Refreshes `refresh` whenever the viewer's rank or the roles may have changed.
    void onRanks(QObject *context, std::function<void()> refresh)
    {
        // The rank and permission providers are keyed by user id, so they can be watched only if a
        // user is signed in when this is called. Otherwise the refresh follows the server, the
        // roles and the current user alone.
        const auto &me = auth.currentUserProvider.read();
        if (me)
            refreshOn(context, std::move(refresh), servers.selectedServerProvider, roles.serverRolesProvider,
                auth.currentUserProvider, permissions.highestRolePositionProvider(me->id),
                permissions.effectivePermissionsProvider(me->id));
        else
            refreshOn(context, std::move(refresh), servers.selectedServerProvider, roles.serverRolesProvider,
                auth.currentUserProvider);
    }
};

using ServerSettingsContextPtr = std::shared_ptr<ServerSettingsContext>;

// -- Overview ---------------------------------------------------------------

/// Forgets the pictures of a stored icon path, so the rail loads the new one.
void forgetIcon(const ServerSettingsContextPtr &context, const QString &iconPath)
{
    // Does nothing for a path that splitStoragePath() cannot split, or when there is no picture
    // source or it lacks one of the two functions. Callers therefore need no checks of their own.
    const auto &pictures = context->deps.pictures;
    const auto stored = kit::splitStoragePath(iconPath);
    if (stored && pictures && pictures->address && pictures->forget)
        pictures->forget(pictures->address(stored->bucket, stored->objectPath, 0));
}

// Both parameters are taken by value, so the coroutine's frame owns them while the dialog is open.
// The section may be deleted in that time; `shown` is then null, while the context stays alive.
QCoro::Task<> renameServer(ServerSettingsContextPtr context, QPointer<QWidget> shown)
{
    const auto server = context->server();
    if (!server || !context->deps.layer)
        co_return;
    auto ask = askServerName(*context->deps.layer, context->deps.theme, server->name);
    const std::optional<QString> name = co_await std::move(ask);
    // A cancelled dialog, an empty name and an unchanged name all end here without a request. The
    // comparison uses the name as it was when the dialog opened.
    if (!name || name->isEmpty() || *name == server->name)
        co_return;
    try {
        // The id comes from the copy made before the dialog, so the rename goes to the server the
        // user was asked about even if another one is selected meanwhile.
        auto rename = context->servers.serversProvider.get().rename(server->id, *name);
        co_await std::move(rename);
    } catch (...) {
        kit::reportFailure(shown, std::current_exception());
    }
}

// Picks a file, uploads it, then updates the local state. An empty answer from the chooser means
// no file was picked and ends the task without a message.
QCoro::Task<> changeIcon(ServerSettingsContextPtr context, QPointer<QWidget> shown)
{
    const auto server = context->server();
    if (!server || !context->deps.files)
        co_return;
    auto choose = kit::chooseImageFile(*context->deps.files, QStringLiteral("Choose a server icon"));
    const std::optional<QString> file = co_await std::move(choose);
    if (!file)
        co_return;
    try {
        QFile picked(*file);
        // Thrown inside the try block, so an unreadable file is reported by the same handler as a
        // failed upload.
        if (!picked.open(QIODevice::ReadOnly))
            throw core::PlainError(QStringLiteral("The image could not be read."));
        const QByteArray bytes = picked.readAll();
        auto upload = context->servers.serverServiceProvider.get().uploadServerIcon(server->id, bytes);
        const QString path = co_await std::move(upload);
        // Runs only after the upload has succeeded and returned the path. If the upload throws,
        // the known icon and the cached pictures stay as they were.
        context->servers.serversProvider.get().updateIconUrl(server->id, path);
        // The new icon has the old address: what the caches hold is stale.
        forgetIcon(context, path);
    } catch (...) {
        kit::reportFailure(shown, std::current_exception());
    }
}

QCoro::Task<> removeIcon(ServerSettingsContextPtr context, QPointer<QWidget> shown)
{
    const auto server = context->server();
    if (!server || !server->iconUrl)
        co_return;
    // The path serves twice: to remove the stored file, and to drop its pictures after the
    // provider no longer has an icon for this server.
    const QString path = *server->iconUrl;
    try {
        auto remove = context->servers.serverServiceProvider.get().removeServerIcon(server->id, path);
        co_await std::move(remove);
        // The local icon is cleared only once the removal has gone through; a failure jumps past
        // both this and forgetIcon().
        context->servers.serversProvider.get().updateIconUrl(server->id, std::nullopt);
        forgetIcon(context, path);
    } catch (...) {
        kit::reportFailure(shown, std::current_exception());
    }
}

QWidget *makeOverview(const ServerSettingsContextPtr &context)
{
    // The section starts with empty actions because they need a guarded pointer to the section
    // itself. They are set right after it exists.
    auto *section = new OverviewSection(context->deps.theme, {});
    const QPointer<QWidget> shown(section);
    // The callbacks capture the zone by reference, so it must outlive the section and the
    // coroutines detached into it.
    core::ErrorZone &zone = context->deps.zone;
    section->setActions({
        [context, shown, &zone] { core::detach(zone, renameServer(context, shown)); },
        [context, shown, &zone] { core::detach(zone, changeIcon(context, shown)); },
        [context, shown, &zone] { core::detach(zone, removeIcon(context, shown)); },
    });
    refreshOn(
        section, [section, context] { section->setModel(overviewFor(context->server())); },
        context->servers.selectedServerProvider);
    return section;
}

// -- Roles and the role editor ----------------------------------------------

services::ColorUpdate colorUpdateOf(const RoleChanges &changes)
{
    // Translates the editor's three-way colour choice into the service's update type. Keep leaves
    // the switch and shares the final return, so "leave it alone" stays distinct from "remove the
    // colour".
    switch (changes.color) {
    case RoleChanges::Color::Set:
        return services::ColorUpdate::set(changes.newColor);
    case RoleChanges::Color::Clear:
        return services::ColorUpdate::clear();
    case RoleChanges::Color::Keep:
        break;
    }
    return services::ColorUpdate::keep();
}

// Has no handler of its own, unlike the tasks around it: an exception travels to whoever awaits
// the save action, here the role editor. The id and the changes are owned by the frame, so they
// last through the wait.
QCoro::Task<> saveRole(ServerSettingsContextPtr context, QString roleId, RoleChanges changes)
{
    auto update = context->roles.serverRolesProvider.get().update(
        roleId, changes.name, colorUpdateOf(changes), changes.permissions);
    co_await std::move(update);
}

// Opens the editor for one role in its own modal. It is reached from a click on a row and also
// from createRole(), once the new role exists.
void openRoleEditor(const ServerSettingsContextPtr &context, const models::Role &role)
{
    kit::OverlayLayer *layer = context->deps.layer;
    if (!layer)
        return;
    // Measured at opening and reused for placing, so a later change of the page moves the box
    // without choosing a new size. An empty size is passed on as well and also sets the editor's
    // last argument to false.
    const std::optional<QSize> size = roleEditorDialogSize(layer->page()->size());
    // The close action is needed before the modal exists. Both share this holder, which
    // layer->open() fills at the end; until then, and after the modal is deleted, it is null and
    // closing does nothing.
    auto modal = std::make_shared<QPointer<kit::Modal>>();
    RoleEditorActions actions;
    actions.save = [context, id = role.id](RoleChanges changes) { return saveRole(context, id, std::move(changes)); };
    actions.close = [modal] {
        if (*modal)
            (*modal)->close();
    };
    auto *editor
        = new RoleEditorScreen(context->deps.theme, context->deps.zone, role, std::move(actions), size.has_value());
    // The viewer's rank, permissions and the role order are read anew at each refresh, so the
    // editor's rights follow a change while it is open. The role itself is the copy handed in at
    // opening.
    context->onRanks(editor, [editor, context, role] {
        editor->setRights(roleEditRightsFor(context->viewer(), context->held(), context->roleOrder(), role));
    });
    kit::ModalOptions options;
    options.name = QStringLiteral("roleEditor.modal");
    options.place = [size](QSize page) { return dialogBoxOn(page, size); };
    *modal = layer->open(editor, std::move(options));
}

QCoro::Task<> createRole(ServerSettingsContextPtr context, QPointer<QWidget> shown)
{
    if (!context->deps.layer)
        co_return;
    auto ask = askRoleName(*context->deps.layer, context->deps.theme);
    const std::optional<QString> name = co_await std::move(ask);
    if (!name || name->isEmpty())
        co_return;
    try {
        // The server refuses a new role with bits its creator lacks.
        const qint64 mask = flows::newRoleMaskFor(context->viewer(), context->held());
        auto create = context->roles.serverRolesProvider.get().create(*name, mask);
        const models::Role role = co_await std::move(create);
        // If the section has gone while the request ran, the role is still created but no editor
        // is opened over whatever the user sees now.
        if (shown)
            openRoleEditor(context, role);
    } catch (...) {
        kit::reportFailure(shown, std::current_exception());
    }
}

// The role is a copy, so its name in the question and its id in the request stay fixed even if the
// role list changes while the dialog is open.
QCoro::Task<> deleteRole(ServerSettingsContextPtr context, QPointer<QWidget> shown, models::Role role)
{
    if (!context->deps.layer)
        co_return;
    auto ask = askDeleteRole(*context->deps.layer, context->deps.theme, role.name);
    // Any answer but a confirmation ends the task before the write.
    if (!co_await std::move(ask))
        co_return;
    try {
        auto remove = context->roles.serverRolesProvider.get().remove(role.id);
        co_await std::move(remove);
    } catch (...) {
        kit::reportFailure(shown, std::current_exception());
    }
}

// The rows shown and the reorder action both split the roles through this function. That keeps a
// row index pointing at the same role in both, as long as the provider data has not changed in
// between.
RoleBuckets bucketsOf(const ServerSettingsContext &context)
{
    return splitRoles(context.roles.serverRolesProvider.read(), context.roleOrder(), context.viewer());
}

QWidget *makeRoles(const ServerSettingsContextPtr &context)
{
    auto *section = new RolesSection(context->deps.theme, {});
    const QPointer<QWidget> shown(section);
    core::ErrorZone &zone = context->deps.zone;
    RolesSectionActions actions;
    actions.create = [context, shown, &zone] { core::detach(zone, createRole(context, shown)); };
    actions.open = [context](const QString &id) {
        // A row carries only an id, so the role is looked up when the row is used and the editor
        // starts from its current values. The delete action below does the same.
        if (const auto role = context->role(id))
            openRoleEditor(context, *role);
    };
    actions.remove = [context, shown, &zone](const QString &id) {
        if (const auto role = context->role(id))
            core::detach(zone, deleteRole(context, shown, *role));
    };
    actions.reorder = [context, &zone](int oldIndex, int gapIndex) {
        // Shown at once; a failed write is left to the error zone.
        const QList<models::Role> order = reorderedLowestFirst(bucketsOf(*context), oldIndex, gapIndex);
        core::detach(zone, context->roles.serverRolesProvider.get().reorder(order));
    };
    section->setActions(std::move(actions));
    // A change in the viewer's rank can move a role to another bucket and can change whether
    // "Create Role" is refused, so both are worked out together at each refresh.
    context->onRanks(section, [section, context] {
        section->setModel(
            rolesSectionFor(bucketsOf(*context), flows::createRoleRefusal(context->viewer(), context->held())));
    });
    return section;
}

SettingsShellInputs shellInputs(const ServerSettingsContext &context)
{
    auto &has = context.permissions.hasPermissionProvider;
    // The values are matched to the fields of SettingsShellInputs by position alone. The four
    // flags follow each other, so swapping two would still compile and put the wrong permission
    // behind a section.
    return { context.server(), has(Permission::ManageServer).read(), has(Permission::ManageRoles).read(),
        has(Permission::BanMembers).read(), has(Permission::ManageExtensions).read() };
}

} // namespace

kit::Modal *showServerSettings(ServerSettingsDeps deps)
{
    // Copied out before deps is moved into the context below. Without a layer there is nowhere to
    // show the screen, and the caller gets null.
    kit::OverlayLayer *layer = deps.layer;
    if (!layer)
        return nullptr;
    auto context = std::make_shared<ServerSettingsContext>(std::move(deps));
    // Measured once: a later resize of the window keeps the dialog's size.
    const std::optional<QSize> size = settingsDialogSize(layer->page()->size());
    auto modal = std::make_shared<QPointer<kit::Modal>>();
    ServerSettingsActions actions;
    // Called by the screen when a section comes into the pane. It holds the context by shared
    // pointer, so the context lives at least as long as the screen's actions.
    actions.makeSection = [context](SettingsSection section) -> QWidget * {
        switch (section) {
        case SettingsSection::Overview:
            return makeOverview(context);
        case SettingsSection::Roles:
            return makeRoles(context);
        case SettingsSection::Members:
            return makeMembersSection(context->deps);
        case SettingsSection::Bans:
            return makeBansSection(context->deps);
        case SettingsSection::Extensions:
            return makeExtensionsSection(context->deps);
        }
        // Only a value outside the enumerators gets here; the screen puts a blank widget in the
        // pane for a null result.
        return nullptr;
    };
    actions.close = [modal] {
        if (*modal)
            (*modal)->close();
    };
    auto *screen = new ServerSettingsScreen(context->deps.theme, std::move(actions), size.has_value());
    auto &has = context->permissions.hasPermissionProvider;
    // The list must name every provider that shellInputs() reads. One left out would let the
    // navigation keep showing an outdated permission until another provider changes.
    refreshOn(
        screen, [screen, context] { screen->setInputs(shellInputs(*context)); },
        context->servers.selectedServerProvider, has(Permission::ManageServer), has(Permission::ManageRoles),
        has(Permission::BanMembers), has(Permission::ManageExtensions));
    kit::ModalOptions options;
    options.name = QStringLiteral("serverSettings.modal");
    options.place = [size](QSize page) { return dialogBoxOn(page, size); };
    // A click beside the screen closes it only when it has a dialog size. The same condition gives
    // the screen its rounded frame.
    options.closeOnBarrierClick = size.has_value();
    *modal = layer->open(screen, std::move(options));
    // The holder is a QPointer, so the caller receives a plain pointer that it does not own and
    // that is valid only while the modal exists.
    return *modal;
}

ServerSettingsDeps serverSettingsDepsOf(module::BackendSession &backend, config::ThemeManager &theme,
    core::ErrorZone &zone, QPointer<kit::OverlayLayer> layer, std::shared_ptr<const kit::PictureSource> pictures,
    kit::AvatarPictures *avatars, platform::FileDialogs *files)
{
    // The extension calls below capture this pointer by value, so they can be copied freely, but
    // the backend session must outlive every one of them.
    supabase::SupabaseClient *client = &backend.client();
    ExtensionCalls calls {
        .setEnabled
        = [client](QString installationId,
              bool enabled) { return services::ExtensionService(*client).setEnabled(installationId, enabled); },
        .uninstall
        = [client](QString installationId) { return services::ExtensionService(*client).uninstall(installationId); },
        .install
        = [client](QString serverId,
              QString extensionId) { return services::ExtensionService(*client).install(serverId, extensionId); },
        .lookUp
        = [client](QString extensionId) { return providers::fetchExtensionListing(*client, std::move(extensionId)); },
    };
    // Designated initialisers have to follow the order in which the struct declares its fields, so
    // a new field takes its place here by that order.
    return ServerSettingsDeps { .auth = backend.auth(),
        .servers = backend.servers(),
        .roles = backend.roles(),
        .permissions = backend.permissions(),
        .extensions = backend.extensions(),
        .extensionCalls = std::move(calls),
        .theme = theme,
        .zone = zone,
        .layer = std::move(layer),
        .pictures = std::move(pictures),
        .avatars = avatars,
        .files = files };
}

// Gathers what the channel permissions need from the same backend: no extensions, pictures or
// files, but a status time that the caller chooses.
ChannelPermissionsDeps channelPermissionsDepsOf(module::BackendSession &backend, config::ThemeManager &theme,
    core::ErrorZone &zone, QPointer<kit::OverlayLayer> layer, std::chrono::milliseconds statusTime)
{
    return ChannelPermissionsDeps { .auth = backend.auth(),
        .servers = backend.servers(),
        .roles = backend.roles(),
        .permissions = backend.permissions(),
        .theme = theme,
        .zone = zone,
        .layer = std::move(layer),
        .statusTime = statusTime };
}

} // namespace quenli::ui::server_settings
