/*
 * Connects the members section to the app's providers and moderation flows. Changes in the
 * providers rebuild the whole model from fresh reads, and the section drops a model equal to its
 * own. Clicks start detached coroutines that open a dialog on the overlay layer and then call a
 * flow. These coroutines don't touch the rows themselves; the list changes when the providers do.
 */
#include "ui/server_settings/members_wiring.h"

#include "core/error_zone.h"
#include "flows/member_moderation.h"
#include "models/permission.h"
#include "providers/auth_providers.h"
#include "providers/permission_providers.h"
#include "providers/role_providers.h"
#include "providers/server_providers.h"
#include "ui/kit/member_dialogs.h"
#include "ui/kit/overlay_layer.h"
#include "ui/kit/role_assignment_dialog.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/refresh_on.h"
#include "ui/server_settings/members_section.h"
#include "ui/server_settings/server_settings_wiring.h"
#include "ui/server_settings/transfer_wiring.h"

namespace quenli::ui::server_settings {

namespace {

flows::ModerationHolders holdersOf(const ServerSettingsDeps &deps)
{
    return { deps.auth, deps.servers, deps.roles, deps.permissions };
}

// Reads the current value of every provider the model needs. With nobody signed in myId stays
// empty, and membersSectionFor leaves the viewer at its default rank.
MembersSectionInputs inputsOf(const flows::ModerationHolders &holders)
{
    MembersSectionInputs inputs;
    inputs.server = holders.servers.selectedServerProvider.read();
    inputs.rows = holders.servers.serverMembersProvider.read();
    inputs.roles = holders.roles.serverRolesProvider.read();
    inputs.memberRoles = holders.roles.memberRolesMapProvider.read();
    if (const auto &me = holders.auth.currentUserProvider.read())
        inputs.myId = me->id;
    inputs.rights = flows::selectedServerRights(holders);
    return inputs;
}

// Everything is taken by value because the coroutine outlives the click: while the dialog is open
// a refresh may delete the tile that owned the row, and the section itself may go, which turns the
// QPointer null.
QCoro::Task<> kick(ServerSettingsDeps deps, QPointer<QWidget> shown, MemberSettingsRow row)
{
    if (!deps.layer)
        co_return;
    auto ask = kit::askKickMember(*deps.layer, deps.theme, row.name);
    if (!co_await std::move(ask))
        co_return;
    // Failures of the kick are caught here and reported for the section's widget, so they don't
    // travel on to the zone the coroutine is detached in.
    try {
        auto kicking = flows::kickMember(holdersOf(deps), row.id);
        co_await std::move(kicking);
    } catch (...) {
        kit::reportFailure(shown, std::current_exception());
    }
}

QCoro::Task<> ban(ServerSettingsDeps deps, QPointer<QWidget> shown, MemberSettingsRow row)
{
    if (!deps.layer)
        co_return;
    auto ask = kit::askBanMember(*deps.layer, deps.theme, row.name);
    const std::optional<QString> reason = co_await std::move(ask);
    // Only a missing value means the dialog was given up; the reason's text isn't tested, so an
    // empty one still bans.
    if (!reason)
        co_return;
    try {
        // A ban goes by user id, whereas a kick takes the member id.
        auto banning = flows::banMember(holdersOf(deps), row.userId, *reason);
        co_await std::move(banning);
    } catch (...) {
        kit::reportFailure(shown, std::current_exception());
    }
}

QCoro::Task<> manageRoles(ServerSettingsDeps deps, MemberSettingsRow row)
{
    if (!deps.layer || !deps.auth.currentUserProvider.read())
        co_return;
    const flows::ModerationHolders holders = holdersOf(deps);
    const auto server = deps.servers.selectedServerProvider.read();
    kit::RoleAssignmentRequest request;
    request.memberName = row.name;
    // Offers just the roles the viewer's rank allows. With no server selected the role order
    // passed on is empty.
    request.offered = flows::assignableRoles(deps.roles.serverRolesProvider.read(),
        server ? server->roleOrder : QStringList(), flows::selectedServerViewer(holders));
    request.held = deps.roles.memberRolesMapProvider.read().value(row.id);
    // Needs the offered list, so it must come after that is filled and before the request is moved
    // into the dialog.
    request.locked = flows::lockedAssignments(holders, row.userId, request.offered);
    core::ErrorZone &zone = deps.zone;
    const QString memberId = row.id;
    auto dialog = kit::showRoleAssignmentDialog(
        *deps.layer, deps.theme, zone, std::move(request),
        [holders, memberId](
            QString roleId, bool on) { return flows::setMemberRole(holders, memberId, std::move(roleId), on); },
        // No message here: the box keeps its state and the zone logs the refusal.
        [&zone](std::exception_ptr failure, QWidget *) { zone.report(failure); });
    co_await std::move(dialog);
}

} // namespace

QWidget *makeMembersSection(const ServerSettingsDeps &deps)
{
    // Starts without actions because the kick, ban and transfer handlers need a pointer to the
    // section; they are set further down.
    auto *section = new MembersSection(deps.theme, deps.avatars, {});
    const QPointer<QWidget> shown(section);
    core::ErrorZone &zone = deps.zone;
    MembersSectionActions actions;
    actions.manageRoles = [deps, &zone](const MemberSettingsRow &row) { core::detach(zone, manageRoles(deps, row)); };
    actions.kick = [deps, shown, &zone](const MemberSettingsRow &row) { core::detach(zone, kick(deps, shown, row)); };
    actions.ban = [deps, shown, &zone](const MemberSettingsRow &row) { core::detach(zone, ban(deps, shown, row)); };
    actions.transferOwnership
        = [deps, shown, &zone](const MemberSettingsRow &) { core::detach(zone, transferOwnership(deps, shown)); };
    section->setActions(std::move(actions));
    const flows::ModerationHolders holders = holdersOf(deps);
    auto &has = holders.permissions.hasPermissionProvider;
    using models::Permission;
    // The three permission providers are listed because the viewer's rights decide which buttons a
    // row has: losing KickMembers, for example, has to rebuild the rows even when no member or
    // role changed.
    refreshOn(
        section, [section, holders] { section->setModel(membersSectionFor(inputsOf(holders))); },
        holders.servers.selectedServerProvider, holders.servers.serverMembersProvider,
        holders.roles.serverRolesProvider, holders.roles.memberRolesMapProvider, holders.auth.currentUserProvider,
        has(Permission::ManageRoles), has(Permission::KickMembers), has(Permission::BanMembers));
    return section;
}

} // namespace quenli::ui::server_settings
