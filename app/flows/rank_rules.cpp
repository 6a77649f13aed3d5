/*
 * Decides what a viewer may do to roles, members and channel overrides, from plain values alone
 * and with no state kept between calls. Ranks are 1-based positions in the bottom-up role order,
 * and a non-owner must stand strictly higher than the role or member acted on. The refusal
 * functions test their conditions in turn and return the text of the first one that fails, so the
 * order of the tests decides which reason is shown. Ownership passes the rank and permission-bit
 * tests, but memberActionsFor still wants the rights passed in for an owner.
 */
#include "flows/rank_rules.h"

#include "models/permission.h"

namespace quenli::flows {

int rolePosition(const QStringList &roleOrder, const QString &roleId)
{
    // indexOf gives -1 for an unlisted role, which is mapped to the list size before 1 is added.
    // In an order of three roles the first is 1, the last is 3 and an unlisted one is 4, so a
    // viewer at position 3 cannot manage it.
    const qsizetype at = roleOrder.indexOf(roleId);
    return int(at < 0 ? roleOrder.size() : at) + 1;
}

bool mayManageRole(const RoleViewer &viewer, const QStringList &roleOrder, const QString &roleId)
{
    // The comparison is strict, so a non-owner cannot manage the very role that gives them their
    // highest position.
    return viewer.isOwner || rolePosition(roleOrder, roleId) < viewer.highestPosition;
}

bool outranks(const RoleViewer &viewer, int memberHighestPosition)
{
    return viewer.isOwner || memberHighestPosition < viewer.highestPosition;
}

MemberActions memberActionsFor(const RoleViewer &viewer, const ModerationRights &rights, const MemberTarget &target)
{
    MemberActions actions;
    // A non-owner gets no action on their own row, whatever rights they hold.
    if (target.isSelf && !viewer.isOwner)
        return actions;
    // True for an owner even on their own row, which is why kick and ban need the separate self
    // test below while manageRoles does not.
    const bool above = outranks(viewer, target.highestPosition);
    const bool removable = above && !target.isOwner && !target.isSelf;
    // The rights are not widened for an owner here: with rights.manageRoles false, even the owner
    // gets no role management.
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

namespace {

using models::Permission;
using models::Permissions;

// The owner passes without a look at the mask, so an owner's mask may be incomplete or zero.
bool holds(const RoleViewer &viewer, qint64 mask, Permission permission)
{
    return viewer.isOwner || permission.isSet(mask);
}

} // namespace

std::optional<QString> createRoleRefusal(const RoleViewer &viewer, qint64 held)
{
    if (!holds(viewer, held, Permission::ManageRoles))
        return QStringLiteral("You need the Manage Roles permission.");
    // Position 1 is the bottom of the role order, so 2 is the lowest rank with a role beneath it.
    // The signed-out value -1 fails here too.
    if (!viewer.isOwner && viewer.highestPosition < 2)
        return QStringLiteral("You need a role above the default role to create roles.");
    return std::nullopt;
}

qint64 newRoleMaskFor(const RoleViewer &viewer, qint64 held)
{
    // For a non-owner only the bits common to both masks remain: a new-role mask of 0110 with 0011
    // held gives 0010.
    return viewer.isOwner ? Permissions::newRole : Permissions::newRole & held;
}

std::optional<QString> roleEditRefusal(
    const RoleViewer &viewer, qint64 held, const QStringList &roleOrder, const models::Role &role)
{
    if (!holds(viewer, held, Permission::ManageRoles))
        return QStringLiteral("You need the Manage Roles permission.");
    // The default role skips the rank test. At position 1 it would otherwise be closed to a
    // non-owner whose highest position is also 1, even with Manage Roles.
    if (!role.isDefault && !mayManageRole(viewer, roleOrder, role.id))
        return QStringLiteral("You can only edit roles below your highest role.");
    return std::nullopt;
}

std::optional<QString> roleBitRefusal(const RoleViewer &viewer, qint64 held, int bit)
{
    // Rank is not looked at here, so this answers only for a role that roleEditRefusal has already
    // let through.
    if (viewer.isOwner || Permissions::isBitSet(held, bit))
        return std::nullopt;
    return QStringLiteral("You can only grant or take away permissions you have.");
}

std::optional<QString> assignRoleRefusal(const RoleViewer &viewer, qint64 held, const QStringList &roleOrder,
    const models::Role &role, int memberHighestPosition)
{
    if (!holds(viewer, held, Permission::ManageRoles))
        return QStringLiteral("You need the Manage Roles permission.");
    // The default role is refused even for the owner, because this half of the test comes before
    // the rank rule.
    if (role.isDefault || !mayManageRole(viewer, roleOrder, role.id))
        return QStringLiteral("You can only assign roles below your highest role.");
    if (!outranks(viewer, memberHighestPosition))
        return QStringLiteral("You can only change the roles of members below your highest role.");
    // The expression keeps the role's bits that the viewer lacks. A role with 0101 against 0001
    // held leaves 0100, so it is refused; a role with 0001 leaves 0 and passes.
    if (!viewer.isOwner && (role.permissions & ~held) != 0)
        return QStringLiteral("You can only assign roles whose permissions you have.");
    return std::nullopt;
}

std::optional<QString> channelOverridesRefusal(const RoleViewer &viewer, qint64 channelMask)
{
    if (viewer.isOwner)
        return std::nullopt;
    // Tested first, so a viewer who cannot see the channel is refused even when the mask carries a
    // manage bit.
    if (!Permission(Permission::ViewChannel).isSet(channelMask))
        return QStringLiteral("You cannot view this channel.");
    // Either permission is enough; the refusal needs both to be missing.
    if (!Permission(Permission::ManageChannels).isSet(channelMask)
        && !Permission(Permission::ManageRoles).isSet(channelMask))
        return QStringLiteral("You need Manage Channels or Manage Roles in this channel.");
    return std::nullopt;
}

std::optional<QString> overrideBitRefusal(const RoleViewer &viewer, qint64 channelMask, int bit)
{
    if (viewer.isOwner || Permissions::isBitSet(channelMask, bit))
        return std::nullopt;
    return QStringLiteral("You can only override permissions you have in this channel.");
}

std::optional<QString> banReasonOf(const QString &field)
{
    // A field of only spaces becomes no reason at all, while spaces within a reason are kept.
    const QString reason = field.trimmed();
    if (reason.isEmpty())
        return std::nullopt;
    return reason;
}

} // namespace quenli::flows
