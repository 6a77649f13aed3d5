/*
 * Builds the member list of the selected server and runs the moderation started from its rows. A
 * refresh turns the providers into the list's model; a row's menu is put together when it is
 * opened, from the rights held at that moment. Each menu entry detaches a coroutine that finds the
 * overlay layer, asks in a dialog and then calls the moderation flow. These coroutines take their
 * deps and the row by value and the list as a QPointer, because the list may be destroyed while
 * they wait.
 */
#include "ui/dashboard/member_list_wiring.h"

#include "core/error_zone.h"
#include "flows/member_moderation.h"
#include "providers/auth_providers.h"
#include "providers/permission_providers.h"
#include "providers/presence_providers.h"
#include "providers/role_providers.h"
#include "providers/server_providers.h"
#include "ui/kit/context_menu.h"
#include "ui/kit/member_dialogs.h"
#include "ui/kit/overlay_layer.h"
#include "ui/kit/role_assignment_dialog.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/panels/member_list.h"
#include "ui/refresh_on.h"
#include "utils/friendly_error.h"

#include <QPointer>

namespace quenli::ui::dashboard {

namespace {

// Bundles the four provider groups that the moderation flows work on, so each call here hands over
// the same set.
flows::ModerationHolders holdersOf(const panels::PanelDeps &deps)
{
    return { deps.auth, deps.servers, deps.roles, deps.permissions };
}

// Takes the snapshot for one model. What is read here has to match the refreshOn list in
// makeMemberList.
panels::MemberListInputs inputsOf(const panels::PanelDeps &deps)
{
    panels::MemberListInputs inputs;
    inputs.server = deps.servers.selectedServerProvider.read();
    // The loaded flag is asked of the notifier itself, apart from the rows, so an empty list can
    // be told from one that hasn't arrived.
    inputs.loaded = deps.servers.serverMembersProvider.get().isLoaded();
    inputs.rows = deps.servers.serverMembersProvider.read();
    inputs.users = deps.auth.userCacheProvider.read();
    inputs.presence = deps.presence.presenceMapProvider.read();
    inputs.roles = deps.roles.serverRolesProvider.read();
    inputs.memberRoles = deps.roles.memberRolesMapProvider.read();
    return inputs;
}

/// The kick and ban dialogs name a member without a user "this member".
QString dialogName(const panels::MemberRow &row)
{
    return row.hasUser ? row.text : QStringLiteral("this member");
}

// Asks, then kicks. With no overlay layer or no confirmation it ends without calling the flow.
QCoro::Task<> kick(panels::PanelDeps deps, QPointer<panels::MemberList> list, panels::MemberRow row)
{
    kit::OverlayLayer *layer = kit::overlayLayerFor(list);
    if (!layer)
        co_return;
    auto ask = kit::askKickMember(*layer, deps.theme, dialogName(row));
    if (!co_await std::move(ask))
        co_return;
    // A refused kick is not told here: the row stays and the zone logs it.
    auto kicking = flows::kickMember(holdersOf(deps), row.id);
    co_await std::move(kicking);
}

// Asks for a reason, then bans; unlike a kick, a failure is told to the user.
QCoro::Task<> ban(panels::PanelDeps deps, QPointer<panels::MemberList> list, panels::MemberRow row)
{
    kit::OverlayLayer *layer = kit::overlayLayerFor(list);
    if (!layer)
        co_return;
    auto ask = kit::askBanMember(*layer, deps.theme, dialogName(row));
    // No value means the dialog was cancelled. An empty string is still a value and would go on to
    // the ban.
    const std::optional<QString> reason = co_await std::move(ask);
    if (!reason)
        co_return;
    try {
        // The ban goes by user id, whereas the kick goes by the id of the member row; the two must
        // not be swapped.
        auto banning = flows::banMember(holdersOf(deps), row.userId, *reason);
        co_await std::move(banning);
    } catch (...) {
        // The list can be gone after the wait; then the error is dropped, as there is nothing to
        // show it on.
        if (list)
            kit::showQuenliSnackBar(list, utils::friendlyError(std::current_exception()));
    }
}

// Opens the role dialog for one member. What it offers, holds and locks is worked out once, before
// it opens; each switch made in it is then a change of its own through setMemberRole.
QCoro::Task<> manageRoles(panels::PanelDeps deps, QPointer<panels::MemberList> list, panels::MemberRow row)
{
    kit::OverlayLayer *layer = kit::overlayLayerFor(list);
    if (!layer)
        co_return;
    const auto server = deps.servers.selectedServerProvider.read();
    kit::RoleAssignmentRequest request;
    request.memberName = row.text;
    // Offered roles depend on the server's role order and on who is looking. Without a selected
    // server the order is empty.
    request.offered = flows::assignableRoles(deps.roles.serverRolesProvider.read(),
        server ? server->roleOrder : QStringList(), flows::selectedServerViewer(holdersOf(deps)));
    request.held = deps.roles.memberRolesMapProvider.read().value(row.id);
    const flows::ModerationHolders holders = holdersOf(deps);
    // Computed after the offered roles, since it picks from them the ones that can't be switched
    // for this user.
    request.locked = flows::lockedAssignments(holders, row.userId, request.offered);
    const QString memberId = row.id;
    // The change callback copies the holders and the member id, so it doesn't lean on the row. A
    // failed change is reported on the widget the dialog passes in, if that is still there.
    auto dialog = kit::showRoleAssignmentDialog(
        *layer, deps.theme, deps.zone, std::move(request),
        [holders, memberId](
            QString roleId, bool on) { return flows::setMemberRole(holders, memberId, std::move(roleId), on); },
        [](std::exception_ptr failure, QWidget *shown) {
            if (shown)
                kit::showQuenliSnackBar(shown, utils::friendlyError(failure));
        });
    co_await std::move(dialog);
}

QCoro::Task<> openMenu(panels::PanelDeps deps, QPointer<panels::MemberList> list, panels::MemberRow row, QPoint at)
{
    const flows::ModerationHolders holders = holdersOf(deps);
    const auto &me = deps.auth.currentUserProvider.read();
    const auto server = deps.servers.selectedServerProvider.read();
    flows::MemberTarget target;
    // Being oneself or the owner is judged by user id. With nobody signed in or no server
    // selected, the flag is simply false.
    target.isSelf = me && me->id == row.userId;
    target.isOwner = server && server->ownerId == row.userId;
    target.highestPosition = deps.permissions.highestRolePositionProvider(row.userId).read();
    const flows::MemberActions may
        = flows::memberActionsFor(flows::selectedServerViewer(holders), flows::selectedServerRights(holders), target);
    QList<kit::ContextMenuItem> items;
    // Kick, ban and role management share one signature, so one helper can make an entry from any
    // of them. The helper itself may capture by reference because it is used only in this body;
    // the tap runs later and therefore copies what it needs.
    const auto entry = [&](const QString &label, kit::NavGlyph icon, bool destructive,
                           QCoro::Task<> (*work)(panels::PanelDeps, QPointer<panels::MemberList>, panels::MemberRow)) {
        kit::ContextMenuItem item;
        item.label = label;
        item.icon = icon;
        item.isDestructive = destructive;
        item.onTap = [deps, list, row, work] { core::detach(deps.zone, work(deps, list, row)); };
        items.append(std::move(item));
    };
    if (may.manageRoles)
        entry(QStringLiteral("Manage Roles"), kit::NavGlyph::Shield, false, &manageRoles);
    if (may.kick)
        entry(QStringLiteral("Kick"), kit::NavGlyph::PersonRemove, true, &kick);
    if (may.ban)
        entry(QStringLiteral("Ban"), kit::NavGlyph::Block, true, &ban);
    // If the viewer may do nothing to this member, no menu opens at all, rather than an empty one.
    if (items.isEmpty() || !list)
        co_return;
    auto menu = kit::showQuenliContextMenu(list, deps.theme, at, std::move(items));
    co_await std::move(menu);
}

} // namespace

panels::MemberList *makeMemberList(const panels::PanelDeps &deps)
{
    // Filled once the widget exists, since the actions are built before it; reads null again after
    // the list is destroyed.
    auto list = std::make_shared<QPointer<panels::MemberList>>();
    panels::MemberListActions actions;
    actions.open = [deps, list](const panels::MemberRow &row) {
        if (deps.showProfile && *list)
            deps.showProfile(*list, row.userId);
    };
    actions.menu = [deps, list](const panels::MemberRow &row, QPoint at) {
        core::detach(deps.zone, openMenu(deps, *list, row, at));
    };
    auto *widget = new panels::MemberList(deps.theme, std::move(actions), deps.avatarPictures);
    *list = widget;
    // Permissions and the signed-in user are left out because the model doesn't read them:
    // openMenu looks them up afresh for each menu.
    refreshOn(
        widget, [widget, deps] { widget->setModel(panels::memberListFor(inputsOf(deps))); },
        deps.servers.selectedServerProvider, deps.servers.serverMembersProvider, deps.auth.userCacheProvider,
        deps.presence.presenceMapProvider, deps.roles.serverRolesProvider, deps.roles.memberRolesMapProvider);
    return widget;
}

} // namespace quenli::ui::dashboard
