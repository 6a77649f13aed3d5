#include "ui/server_settings/members_wiring.h"

#include "core/error_zone.h"
#include "flows/member_moderation.h"
#include "models/permission.h"
#include "module/backend_session.h"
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
#include "utils/friendly_error.h"

namespace quenli::ui::server_settings {

namespace {

flows::ModerationHolders holdersOf(module::BackendSession &backend)
{
    return { backend.auth(), backend.servers(), backend.roles(), backend.permissions() };
}

MembersSectionInputs inputsOf(module::BackendSession &backend)
{
    MembersSectionInputs inputs;
    inputs.server = backend.servers().selectedServerProvider.read();
    inputs.rows = backend.servers().serverMembersProvider.read();
    inputs.roles = backend.roles().serverRolesProvider.read();
    inputs.memberRoles = backend.roles().memberRolesMapProvider.read();
    if (const auto &me = backend.auth().currentUserProvider.read())
        inputs.myId = me->id;
    inputs.rights = flows::selectedServerRights(holdersOf(backend));
    return inputs;
}

void report(const QPointer<QWidget> &shown, std::exception_ptr failure)
{
    if (shown)
        kit::showQuenliSnackBar(shown, utils::friendlyError(failure));
}

QCoro::Task<> kick(ServerSettingsDeps deps, QPointer<QWidget> shown, MemberSettingsRow row)
{
    if (!deps.layer)
        co_return;
    auto ask = kit::askKickMember(*deps.layer, deps.theme, row.name);
    if (!co_await std::move(ask))
        co_return;
    try {
        auto kicking = flows::kickMember(holdersOf(deps.backend), row.id);
        co_await std::move(kicking);
    } catch (...) {
        report(shown, std::current_exception());
    }
}

QCoro::Task<> ban(ServerSettingsDeps deps, QPointer<QWidget> shown, MemberSettingsRow row)
{
    if (!deps.layer)
        co_return;
    auto ask = kit::askBanMember(*deps.layer, deps.theme, row.name);
    const std::optional<QString> reason = co_await std::move(ask);
    if (!reason)
        co_return;
    try {
        auto banning = flows::banMember(holdersOf(deps.backend), row.userId, *reason);
        co_await std::move(banning);
    } catch (...) {
        report(shown, std::current_exception());
    }
}

QCoro::Task<> manageRoles(ServerSettingsDeps deps, MemberSettingsRow row)
{
    module::BackendSession &backend = deps.backend;
    if (!deps.layer || !backend.auth().currentUserProvider.read())
        co_return;
    const flows::ModerationHolders holders = holdersOf(backend);
    const auto server = backend.servers().selectedServerProvider.read();
    kit::RoleAssignmentRequest request;
    request.memberName = row.name;
    request.offered = flows::assignableRoles(backend.roles().serverRolesProvider.read(),
        server ? server->roleOrder : QStringList(), flows::selectedServerViewer(holders));
    request.held = backend.roles().memberRolesMapProvider.read().value(row.id);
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
    auto *section = new MembersSection(deps.theme, deps.pictures, {});
    const QPointer<QWidget> shown(section);
    core::ErrorZone &zone = deps.zone;
    MembersSectionActions actions;
    actions.manageRoles = [deps, &zone](const MemberSettingsRow &row) { core::detach(zone, manageRoles(deps, row)); };
    actions.kick = [deps, shown, &zone](const MemberSettingsRow &row) { core::detach(zone, kick(deps, shown, row)); };
    actions.ban = [deps, shown, &zone](const MemberSettingsRow &row) { core::detach(zone, ban(deps, shown, row)); };
    actions.transferOwnership
        = [deps, shown, &zone](const MemberSettingsRow &) { core::detach(zone, transferOwnership(deps, shown)); };
    section->setActions(std::move(actions));
    module::BackendSession &backend = deps.backend;
    auto &has = backend.permissions().hasPermissionProvider;
    using models::Permission;
    refreshOn(
        section, [section, &backend] { section->setModel(membersSectionFor(inputsOf(backend))); },
        backend.servers().selectedServerProvider, backend.servers().serverMembersProvider,
        backend.roles().serverRolesProvider, backend.roles().memberRolesMapProvider, backend.auth().currentUserProvider,
        has(Permission::ManageRoles), has(Permission::KickMembers), has(Permission::BanMembers));
    return section;
}

} // namespace quenli::ui::server_settings
