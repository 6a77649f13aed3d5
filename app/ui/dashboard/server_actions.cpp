/*
 * Carries out what the server rail and its menus offer: switching the selection, creating,
 * joining, leaving or deleting a server, and handling its invites. The menu coroutines build items
 * whose taps detach the longer tasks into the error zone, so the menu does not wait for them.
 * Actions that need an answer first ask on the dialog layer and end quietly if there is no layer
 * or the user backs out. The selection holders then pass the outcome on to whoever watches them.
 * Coroutines take their dependencies by value, so these stay valid across waits.
 */
#include "ui/dashboard/server_actions.h"

#include "core/clock.h"
#include "core/error_zone.h"
#include "core/errors.h"
#include "flows/voice_exit.h"
#include "providers/auth_providers.h"
#include "providers/message_providers.h"
#include "providers/permission_providers.h"
#include "providers/server_providers.h"
#include "providers/social_providers.h"
#include "providers/voice_providers.h"
#include "services/notification_policy.h"
#include "state/verbs.h"
#include "ui/kit/adaptive_dialog.h"
#include "ui/kit/context_menu.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/panels/invite_dialog.h"
#include "ui/panels/server_dialogs.h"
#include "ui/panels/server_menu.h"
#include "utils/friendly_error.h"

#include <QClipboard>
#include <QGuiApplication>

namespace quenli::ui::dashboard {

namespace {

std::optional<QString> signedInId(const panels::PanelDeps &deps)
{
    const auto &me = deps.auth.currentUserProvider.read();
    return me ? std::optional(me->id) : std::nullopt;
}

void setMode(const panels::PanelDeps &deps, const QString &serverId, services::NotificationMode mode)
{
    // Not reported: the check marks keep the old mode when it fails.
    core::detach(deps.zone, deps.social.serverNotifSettingsProvider.get().setMode(serverId, mode));
}

// A server without a stored mode counts as All, so the menu has a mode to mark for it as well.
QString modeName(const panels::PanelDeps &deps, const QString &serverId)
{
    const auto &modes = deps.social.serverNotifSettingsProvider.read();
    return services::storedName(modes.value(serverId, services::NotificationMode::All));
}

/// The people the invite dialog offers: accepted friends and cached users.
panels::InvitePeople invitePeople(const panels::PanelDeps &deps)
{
    // Either part can stay empty: without a signed-in user there is no way to tell which side of a
    // friendship is the friend, and the user cache may have no value yet.
    panels::InvitePeople people;
    const auto me = signedInId(deps);
    if (me) {
        for (const models::Friendship &link : deps.social.friendshipsProvider.read().accepted())
            people.friendIds.append(link.friendId(*me));
    }
    const auto users = deps.auth.userCacheProvider.read();
    if (users) {
        for (const QString &id : users->ids())
            people.users.insert(id, *users->value(id));
    }
    return people;
}

// The invite has to exist first, because the message consists of its code: a code of abc is sent
// as "invite:abc". If creating it throws, no message is sent.
QCoro::Task<> sendPersonalInvite(panels::PanelDeps deps, QString creatorId, QString serverId, QString recipientId)
{
    auto &invites = deps.social.inviteServiceProvider.get();
    auto create = invites.createDirectInvite(creatorId, recipientId, serverId);
    const models::ServerInvite invite = co_await std::move(create);
    auto send = deps.messages.messageServiceProvider.get().sendDirectMessage(
        QStringLiteral("invite:") + invite.code, recipientId);
    co_await std::move(send);
}

// The three requests run one after another and fill one result. If one of them throws, the caller
// gets the exception and no partial lists.
QCoro::Task<panels::InviteLists> loadInviteLists(panels::PanelDeps deps, QString serverId)
{
    auto &invites = deps.social.inviteServiceProvider.get();
    panels::InviteLists lists;
    auto general = invites.fetchGeneralInvites(serverId);
    lists.general = co_await std::move(general);
    auto direct = invites.fetchDirectInvites(serverId);
    lists.direct = co_await std::move(direct);
    auto members = deps.servers.serverServiceProvider.get().fetchMembersWithProfiles(serverId);
    // Only the ids are kept from the member rows, and as a set, so a repeated row adds nothing.
    for (const QJsonObject &row : co_await std::move(members))
        lists.memberIds.insert(row.value(QStringLiteral("user_id")).toString());
    co_return lists;
}

} // namespace

void chooseServer(const panels::PanelDeps &deps, const QString &serverId)
{
    // Channel and friend are cleared before the server is set, so code reacting to the new server
    // does not find a channel of the old one. This also happens when the server is already
    // selected, unlike in openServer().
    deps.servers.selectedChannelIdProvider.set(std::nullopt);
    deps.social.selectedFriendIdProvider.set(std::nullopt);
    deps.servers.selectedServerIdProvider.set(serverId);
}

void chooseHome(const panels::PanelDeps &deps)
{
    // Home is the state with no server, channel or friend selected.
    deps.servers.selectedServerIdProvider.set(std::nullopt);
    deps.servers.selectedChannelIdProvider.set(std::nullopt);
    deps.social.selectedFriendIdProvider.set(std::nullopt);
}

void openServer(const panels::PanelDeps &deps, const QString &serverId)
{
    // A channel of the previous server would keep the dashboard from
    // choosing one of this server.
    if (deps.servers.selectedServerIdProvider.read() != std::optional(serverId))
        deps.servers.selectedChannelIdProvider.set(std::nullopt);
    // If the server was already selected, its open channel is kept. The selected friend is left
    // alone in both cases.
    deps.servers.selectedServerIdProvider.set(serverId);
}

QCoro::Task<> createServer(ServerActionDeps deps)
{
    if (!deps.layer)
        co_return;
    auto ask = panels::askServerName(*deps.layer, deps.panels.theme);
    const std::optional<QString> name = co_await std::move(ask);
    // No value and an empty name both end here without a request.
    if (!name || name->isEmpty())
        co_return;
    auto create = deps.panels.servers.serversProvider.get().create(*name);
    const models::Server server = co_await std::move(create);
    // Runs only after the server was created, as its id comes from the reply; a failure leaves the
    // selection unchanged and passes to the caller.
    openServer(deps.panels, server.id);
}

QCoro::Task<> joinServer(ServerActionDeps deps, QPointer<QWidget> rail)
{
    if (!deps.layer)
        co_return;
    auto ask = panels::askInviteText(*deps.layer, deps.panels.theme);
    const std::optional<QString> text = co_await std::move(ask);
    if (!text || text->isEmpty())
        co_return;
    // Failures from here on, an unusable code and a missing sign-in included, end as one message
    // on the rail. If the rail is gone by then, they are dropped.
    try {
        const QString code = panels::inviteCodeFromText(*text);
        const auto me = signedInId(deps.panels);
        if (!me)
            throw core::PlainError(QStringLiteral("Not authenticated"));
        auto use = deps.panels.social.inviteServiceProvider.get().useInvite(code, *me);
        const QString serverId = co_await std::move(use);
        // The list is reloaded before the server is opened, so that the selection can be found in
        // it.
        auto refresh = deps.panels.servers.serversProvider.get().refresh();
        co_await std::move(refresh);
        openServer(deps.panels, serverId);
    } catch (...) {
        if (rail)
            kit::showQuenliSnackBar(rail, utils::friendlyError(std::current_exception()));
    }
}

QCoro::Task<> leaveServer(ServerActionDeps deps, QString serverId)
{
    if (!deps.layer)
        co_return;
    auto ask = panels::askLeaveServer(*deps.layer, deps.panels.theme);
    if (!co_await std::move(ask))
        co_return;
    // Comes after the confirmation, so a cancelled question does not touch a running call.
    flows::leaveVoiceIfInServer(deps.voice, deps.panels.servers, deps.panels.zone, serverId);
    const auto me = signedInId(deps.panels);
    if (!me)
        throw core::PlainError(QStringLiteral("Not authenticated"));
    auto leave = deps.panels.servers.serverServiceProvider.get().leaveServer(serverId, *me);
    co_await std::move(leave);
    // The selection is cleared only once the service has accepted the leave; if that throws, the
    // user stays on the server. The reload comes last and takes the server off the list.
    deps.panels.servers.selectedServerIdProvider.set(std::nullopt);
    deps.panels.servers.selectedChannelIdProvider.set(std::nullopt);
    auto refresh = deps.panels.servers.serversProvider.get().refresh();
    co_await std::move(refresh);
}

QCoro::Task<> deleteServer(ServerActionDeps deps, QString serverId, QString serverName)
{
    if (!deps.layer)
        co_return;
    auto ask = panels::askDeleteServer(*deps.layer, deps.panels.theme, serverName);
    if (!co_await std::move(ask))
        co_return;
    flows::leaveVoiceIfInServer(deps.voice, deps.panels.servers, deps.panels.zone, serverId);
    // Here the selection is cleared before the request, unlike in leaveServer(), so nothing points
    // at the server while it is being removed. It stays cleared if the removal fails.
    deps.panels.servers.selectedServerIdProvider.set(std::nullopt);
    deps.panels.servers.selectedChannelIdProvider.set(std::nullopt);
    auto remove = deps.panels.servers.serversProvider.get().remove(serverId);
    co_await std::move(remove);
}

QCoro::Task<> showInviteDialog(ServerActionDeps deps, QString serverId)
{
    // Done before the checks below, so the server is selected even when no dialog can be shown.
    openServer(deps.panels, serverId);
    const auto me = signedInId(deps.panels);
    if (!deps.layer || !me)
        co_return;
    // Stays empty if the server is not in the list.
    QString name;
    for (const models::Server &server : deps.panels.servers.serversProvider.read()) {
        if (server.id == serverId)
            name = server.name;
    }
    const panels::PanelDeps panelDeps = deps.panels;
    panels::InviteDialogActions actions;
    // The callbacks hold copies of the dependencies and ids, so they do not rely on this
    // coroutine's locals. Those that return a task leave waiting and error handling to the dialog.
    actions.generate = [panelDeps, creator = *me, serverId](std::chrono::seconds validity) {
        return panelDeps.social.inviteServiceProvider.get().createInvite(creator, validity, serverId);
    };
    actions.load = [panelDeps, serverId] { return loadInviteLists(panelDeps, serverId); };
    actions.expire = [panelDeps](QString inviteId) {
        return panelDeps.social.inviteServiceProvider.get().expireInvite(std::move(inviteId));
    };
    actions.sendInvite = [panelDeps, creator = *me, serverId](QString recipientId) {
        return sendPersonalInvite(panelDeps, creator, serverId, std::move(recipientId));
    };
    // Returns nothing to the dialog. The fetched users arrive through the user cache, whose
    // watcher below hands them over with setPeople().
    actions.wantUsers = [panelDeps](const QStringList &ids) {
        core::detach(
            panelDeps.zone, panelDeps.auth.userCacheProvider.get().fetchMany(QSet<QString>(ids.cbegin(), ids.cend())));
    };
    actions.copy = [](const QString &text) { QGuiApplication::clipboard()->setText(text); };
    auto *dialog = new panels::InviteDialog(
        deps.panels.theme, deps.panels.avatarPictures, deps.clock, deps.panels.zone, name, std::move(actions));
    // Ignores the published value and gathers friends and users afresh, so one function serves
    // both holders. The watches are tied to the dialog, which is why its plain pointer is enough
    // here.
    auto refresh = [dialog, panelDeps](const auto &) { dialog->setPeople(invitePeople(panelDeps)); };
    state::watch(dialog, deps.panels.auth.userCacheProvider, refresh);
    state::watch(dialog, deps.panels.social.friendshipsProvider, refresh);
    auto shown = kit::showAdaptiveQuenliDialog<bool>(*deps.layer, dialog, QStringLiteral("invite.modal"));
    co_await std::move(shown);
}

QCoro::Task<> openServerMenu(ServerActionDeps deps, QPointer<QWidget> rail, QString serverId, QPoint at)
{
    // A copy, so later changes to the list do not affect the menu. The menu is not opened for a
    // server that is no longer listed.
    std::optional<models::Server> server;
    for (const models::Server &entry : deps.panels.servers.serversProvider.read()) {
        if (entry.id == serverId)
            server = entry;
    }
    if (!server || !rail)
        co_return;
    using models::Permission;
    auto &permissions = deps.panels.permissions;
    panels::ServerMenuInputs inputs;
    const auto me = signedInId(deps.panels);
    // Without a signed-in user this is false, so nobody is treated as the owner.
    inputs.owner = me && server->ownerId == *me;
    inputs.selected = deps.panels.servers.selectedServerIdProvider.read() == std::optional(serverId);
    inputs.manageServer = permissions.hasPermissionProvider(Permission::ManageServer).read();
    inputs.manageRoles = permissions.hasPermissionProvider(Permission::ManageRoles).read();
    inputs.manageInvites = permissions.hasPermissionProvider(Permission::ManageInvites).read();
    inputs.mode = modeName(deps.panels, serverId);

    const panels::PanelDeps &panelDeps = deps.panels;
    // Sets only the tap of an item and needs an entry that has an action, as it is dereferenced
    // unchecked. It may refer to the locals here, but the taps it creates copy what they use,
    // since they run later.
    auto fill = [&deps, &panelDeps, &serverId, &server](
                    const panels::ServerMenuEntry &entry, kit::ContextMenuItem &item) {
        switch (*entry.action) {
        case panels::ServerMenuAction::NotifyAll:
            item.onTap = [panelDeps, serverId] { setMode(panelDeps, serverId, services::NotificationMode::All); };
            break;
        case panels::ServerMenuAction::NotifyMentions:
            item.onTap = [panelDeps, serverId] { setMode(panelDeps, serverId, services::NotificationMode::Mentions); };
            break;
        case panels::ServerMenuAction::NotifyMuted:
            item.onTap = [panelDeps, serverId] { setMode(panelDeps, serverId, services::NotificationMode::Muted); };
            break;
        case panels::ServerMenuAction::Settings:
            item.onTap = [deps, serverId] {
                // The server is opened first, because the settings callback takes no id and has to
                // go by the selection.
                openServer(deps.panels, serverId);
                if (deps.showServerSettings)
                    deps.showServerSettings();
            };
            break;
        case panels::ServerMenuAction::Invites:
            item.onTap = [deps, serverId] { core::detach(deps.panels.zone, showInviteDialog(deps, serverId)); };
            break;
        case panels::ServerMenuAction::Delete:
            // The name is copied for the confirmation question, which is asked after the tap.
            item.onTap = [deps, serverId, name = server->name] {
                core::detach(deps.panels.zone, deleteServer(deps, serverId, name));
            };
            break;
        case panels::ServerMenuAction::Leave:
            item.onTap = [deps, serverId] { core::detach(deps.panels.zone, leaveServer(deps, serverId)); };
            break;
        }
    };
    QList<kit::ContextMenuItem> items = kit::menuItemsFor(panels::serverMenuFor(inputs), fill);
    auto menu = kit::showQuenliContextMenu(rail, deps.panels.theme, at, std::move(items));
    co_await std::move(menu);
}

QCoro::Task<> openAddMenu(ServerActionDeps deps, QPointer<QWidget> rail, QPoint at)
{
    if (!rail)
        co_return;
    kit::ContextMenuItem create;
    create.label = QStringLiteral("Create Server");
    create.icon = kit::NavGlyph::Plus;
    create.onTap = [deps] { core::detach(deps.panels.zone, createServer(deps)); };
    kit::ContextMenuItem join;
    join.label = QStringLiteral("Join Server");
    join.icon = kit::NavGlyph::Login;
    // The rail is passed on as a guarded pointer, because joinServer() reports failures on it
    // after several waits.
    join.onTap = [deps, rail] { core::detach(deps.panels.zone, joinServer(deps, rail)); };
    auto menu = kit::showQuenliContextMenu(rail, deps.panels.theme, at, { create, join });
    co_await std::move(menu);
}

} // namespace quenli::ui::dashboard
