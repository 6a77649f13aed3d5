#include "flows/rank_rules.h"

namespace quenli::flows {

int rolePosition(const QStringList &roleOrder, const QString &roleId)
{
    const qsizetype at = roleOrder.indexOf(roleId);
    return int(at < 0 ? roleOrder.size() : at) + 1;
}

bool mayManageRole(const RoleViewer &viewer, const QStringList &roleOrder, const QString &roleId)
{
    return viewer.isOwner || rolePosition(roleOrder, roleId) < viewer.highestPosition;
}

bool outranks(const RoleViewer &viewer, int memberHighestPosition)
{
    return viewer.isOwner || memberHighestPosition < viewer.highestPosition;
}

MemberActions memberActionsFor(const RoleViewer &viewer, const ModerationRights &rights, const MemberTarget &target)
{
    MemberActions actions;
    if (target.isSelf && !viewer.isOwner)
        return actions;
    const bool above = outranks(viewer, target.highestPosition);
    const bool removable = above && !target.isOwner && !target.isSelf;
    actions.manageRoles = rights.manageRoles && above;
    actions.kick = rights.kickMembers && removable;
    actions.ban = rights.banMembers && removable;
    actions.transferOwnership = viewer.isOwner && target.isSelf;
    return actions;
}

QList<models::Role> assignableRoles(
    const QList<models::Role> &highestFirst, const QStringList &roleOrder, const RoleViewer &viewer)
{
    QList<models::Role> roles;
    for (const models::Role &role : highestFirst) {
        if (!role.isDefault && mayManageRole(viewer, roleOrder, role.id))
            roles.append(role);
    }
    return roles;
}

std::optional<QString> banReasonOf(const QString &field)
{
    const QString reason = field.trimmed();
    if (reason.isEmpty())
        return std::nullopt;
    return reason;
}

} // namespace quenli::flows
