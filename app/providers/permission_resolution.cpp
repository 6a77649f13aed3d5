/*
 * Answers permission, rank and colour questions by pure calculation over a PermissionInputs
 * snapshot. Absent data gives a quiet fallback: an empty list, a null pointer, no value or a fixed
 * result. Permission and rank questions test ownership before membership, then turn the user id
 * into a member id, because role assignments are keyed by member id. Server-level masks are a
 * plain OR of role masks, while channel masks go through resolveChannelMask, which layers the
 * overrides on top. Several helpers return references or pointers into the snapshot, so their
 * results must not outlive it.
 */
#include "providers/permission_resolution.h"

#include "services/order_index.h"

#include <algorithm>

namespace quenli::providers {

namespace {

// False without a server. The owner needs no member row, which is why callers test this before
// they look up the member.
bool isOwner(const PermissionInputs &in, const QString &userId)
{
    return in.server && in.server->ownerId == userId;
}

// An unknown member gives the shared empty list, so callers treat it like a member without roles.
const QStringList &rolesOfMember(const PermissionInputs &in, const QString &memberId)
{
    static const QStringList none;
    const auto found = in.memberRoles.constFind(memberId);
    return found == in.memberRoles.cend() ? none : *found;
}

const QStringList &roleOrder(const PermissionInputs &in)
{
    static const QStringList none;
    return in.server ? in.server->roleOrder : none;
}

const OverrideEntry *entryFor(const RoleOverrides *overrides, const QString &roleId)
{
    // A channel without overrides and a role without an entry both give null, so callers need only
    // one test.
    if (!overrides)
        return nullptr;
    const auto found = overrides->constFind(roleId);
    return found == overrides->cend() ? nullptr : &*found;
}

const RoleOverrides *overridesOf(const PermissionInputs &in, const QString &channelId)
{
    const auto found = in.overrides.constFind(channelId);
    return found == in.overrides.cend() ? nullptr : &*found;
}

// Visible to the signed-in user, who is not the owner and is a member.
bool memberMayView(const PermissionInputs &in, const QString &memberId, const QString &channelId)
{
    // The roles are consulted only when the channel has overrides. Without them it is shown even
    // if no held role carries ViewChannel.
    const RoleOverrides *overrides = overridesOf(in, channelId);
    if (!overrides || overrides->isEmpty())
        return true;
    return models::Permission(models::Permission::ViewChannel)
        .isSet(resolveChannelMask(rolesOfMember(in, memberId), overrides, in.roles));
}

} // namespace

std::optional<QString> memberIdOf(const MemberRows &members, const QString &userId)
{
    // A linear scan that stops at the first match. A matching row without an "id" gives an empty
    // string, not an absent value.
    for (const QJsonObject &row : members) {
        if (row.value(QLatin1String("user_id")).toString() == userId)
            return row.value(QLatin1String("id")).toString();
    }
    return std::nullopt;
}

const models::Role *defaultRoleOf(const QList<models::Role> &roles)
{
    const auto found = std::find_if(roles.cbegin(), roles.cend(), [](const models::Role &r) { return r.isDefault; });
    return found == roles.cend() ? nullptr : &*found;
}

qint64 effectivePermissions(const PermissionInputs &in, const QString &userId)
{
    if (!in.server)
        return 0;
    if (isOwner(in, userId))
        return models::Permissions::all;
    const std::optional<QString> memberId = memberIdOf(in.members, userId);
    if (!memberId)
        return 0;
    // The default role counts for every member, whether or not the member's list names it. Naming
    // it there too changes nothing, since OR adds a bit only once.
    const models::Role *base = defaultRoleOf(in.roles);
    qint64 mask = base ? base->permissions : 0;
    const QStringList &held = rolesOfMember(in, *memberId);
    for (const models::Role &role : in.roles) {
        if (held.contains(role.id))
            mask |= role.permissions;
    }
    return mask;
}

qint64 resolveChannelMask(
    const QStringList &memberRoleIds, const RoleOverrides *overrides, const QList<models::Role> &roles)
{
    const models::Role *defaultRole = defaultRoleOf(roles);
    qint64 base = defaultRole ? defaultRole->permissions : 0;
    // Deny is cleared before allow is added, so a bit in both ends up set. Base 0110 with deny
    // 0010 and allow 1000 becomes 1100.
    if (const OverrideEntry *entry = defaultRole ? entryFor(overrides, defaultRole->id) : nullptr)
        base = (base & ~entry->deny) | entry->allow;
    if (memberRoleIds.isEmpty())
        return base;
    qint64 allow = 0;
    qint64 deny = 0;
    for (const models::Role &role : roles) {
        // The default role is already in the base. Adding its bits to allow here would shield them
        // from the denies of the other roles.
        if (role.isDefault || !memberRoleIds.contains(role.id))
            continue;
        if (const OverrideEntry *entry = entryFor(overrides, role.id)) {
            // A bit set in neither mask keeps the role's own setting.
            allow |= (role.permissions & ~entry->deny) | entry->allow;
            // Deny is also gathered on its own because clearing the role's own mask does not touch
            // bits that come from the base.
            deny |= entry->deny;
        } else {
            allow |= role.permissions;
        }
    }
    // Base 011 and one role with mask 001 and deny 010 give 001. If a second held role grants 010
    // without an override, allow is 011 and the result is 011 again.
    return (base & ~deny) | allow;
}

qint64 channelMaskOf(const PermissionInputs &in, const QString &userId, const QString &channelId)
{
    if (!in.server)
        return 0;
    if (isOwner(in, userId))
        return models::Permissions::all;
    const std::optional<QString> memberId = memberIdOf(in.members, userId);
    if (!memberId)
        return 0;
    return resolveChannelMask(rolesOfMember(in, *memberId), overridesOf(in, channelId), in.roles);
}

bool hasChannelPermission(
    const PermissionInputs &in, const std::optional<QString> &userId, const QString &channelId, models::Permission perm)
{
    if (!userId || !in.server)
        return false;
    // The owner holds even bits the client does not know.
    if (isOwner(in, *userId))
        return true;
    return perm.isSet(channelMaskOf(in, *userId, channelId));
}

QList<models::Channel> visibleChannels(
    const PermissionInputs &in, const std::optional<QString> &userId, const QList<models::Channel> &sorted)
{
    // With no overrides in the whole server this returns before the membership test, so even a
    // non-member gets the full list.
    if (!userId || !in.server || in.overrides.isEmpty() || isOwner(in, *userId))
        return sorted;
    const std::optional<QString> memberId = memberIdOf(in.members, *userId);
    if (!memberId)
        return {};
    QList<models::Channel> visible;
    for (const models::Channel &channel : sorted) {
        if (memberMayView(in, *memberId, channel.id))
            visible.append(channel);
    }
    return visible;
}

int highestRolePosition(const PermissionInputs &in, const QString &userId)
{
    if (isOwner(in, userId))
        return kOwnerPosition;
    const std::optional<QString> memberId = memberIdOf(in.members, userId);
    if (!memberId)
        return 0;
    const QStringList &held = rolesOfMember(in, *memberId);
    // Starts at 1 so that a member without roles still ranks above a non-member. With the order
    // [a, b, c], holding a and c gives max(0, 2) + 1 = 3, and a held role outside the order gives
    // 4.
    int highest = 1;
    for (const models::Role &role : in.roles) {
        if (held.contains(role.id))
            highest = std::max(highest, services::orderIndex(roleOrder(in), role.id) + 1);
    }
    return highest;
}

QList<models::Role> memberAssignedRoles(const PermissionInputs &in, const QString &memberId)
{
    const QStringList &held = rolesOfMember(in, memberId);
    QList<models::Role> assigned;
    for (const models::Role &role : in.roles) {
        if (held.contains(role.id))
            assigned.append(role);
    }
    const QStringList &order = roleOrder(in);
    // A larger index means a higher rank. Roles missing from the order share one index, so they
    // come before the listed ones, and the stable sort keeps them in the order of in.roles.
    std::stable_sort(assigned.begin(), assigned.end(), [&order](const models::Role &a, const models::Role &b) {
        return services::orderIndex(order, a.id) > services::orderIndex(order, b.id);
    });
    return assigned;
}

std::optional<models::Role> memberDisplayColor(const QList<models::Role> &assignedRoles)
{
    // Relies on the list being sorted highest first, as memberAssignedRoles returns it. A top role
    // without a colour is passed over for the next one that has it.
    for (const models::Role &role : assignedRoles) {
        if (role.displayColor())
            return role;
    }
    return std::nullopt;
}

std::optional<QColor> userRoleColor(const PermissionInputs &in, const QString &userId)
{
    const std::optional<QString> memberId = memberIdOf(in.members, userId);
    if (!memberId)
        return std::nullopt;
    // Ownership plays no part here: the owner is coloured through held roles like other members.
    const std::optional<models::Role> role = memberDisplayColor(memberAssignedRoles(in, *memberId));
    return role ? role->displayColor() : std::nullopt;
}

} // namespace quenli::providers
