#include "flows/member_moderation.h"

#include "core/errors.h"
#include "models/permission.h"
#include "providers/auth_providers.h"
#include "providers/permission_providers.h"
#include "providers/role_providers.h"
#include "providers/server_providers.h"

namespace quenli::flows {

RoleViewer selectedServerViewer(const ModerationHolders &holders)
{
    const auto &me = holders.auth.currentUserProvider.read();
    if (!me)
        return {};
    const auto server = holders.servers.selectedServerProvider.read();
    return { server && server->ownerId == me->id, holders.permissions.highestRolePositionProvider(me->id).read() };
}

QMap<QString, QString> lockedAssignments(
    const ModerationHolders &holders, const QString &memberUserId, const QList<models::Role> &offered)
{
    QMap<QString, QString> locked;
    const auto &me = holders.auth.currentUserProvider.read();
    if (!me)
        return locked;
    const RoleViewer viewer = selectedServerViewer(holders);
    const qint64 held = holders.permissions.effectivePermissionsProvider(me->id).read();
    const auto server = holders.servers.selectedServerProvider.read();
    const QStringList order = server ? server->roleOrder : QStringList();
    const int memberHighest = holders.permissions.highestRolePositionProvider(memberUserId).read();
    for (const models::Role &role : offered) {
        if (const auto reason = assignRoleRefusal(viewer, held, order, role, memberHighest))
            locked.insert(role.id, *reason);
    }
    return locked;
}

ModerationRights selectedServerRights(const ModerationHolders &holders)
{
    using models::Permission;
    auto &has = holders.permissions.hasPermissionProvider;
    return { has(Permission::ManageRoles).read(), has(Permission::KickMembers).read(),
        has(Permission::BanMembers).read() };
}

QCoro::Task<> kickMember(ModerationHolders holders, QString memberId)
{
    auto kick = holders.servers.serverMembersProvider.get().kick(std::move(memberId));
    co_await std::move(kick);
}

QCoro::Task<> banMember(ModerationHolders holders, QString userId, QString reasonField)
{
    const auto &me = holders.auth.currentUserProvider.read();
    if (!me)
        throw core::PlainError(QStringLiteral("You are not signed in."));
    const QString banner = me->id;
    auto &members = holders.servers.serverMembersProvider;
    auto ban = holders.roles.serverBansProvider.get().ban(banner, banReasonOf(reasonField), std::move(userId));
    co_await std::move(ban);
    auto reload = members.get().refresh();
    co_await std::move(reload);
}

QCoro::Task<> setMemberRole(ModerationHolders holders, QString memberId, QString roleId, bool on)
{
    auto &roles = holders.roles.memberRolesMapProvider.get();
    auto write = on ? roles.assignRole(std::move(memberId), std::move(roleId))
                    : roles.removeRole(std::move(memberId), std::move(roleId));
    co_await std::move(write);
}

} // namespace quenli::flows
