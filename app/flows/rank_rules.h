#pragma once

#include "models/role.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quenli::flows {

/// Who acts in a server: whether they own it and their highest role
/// position (-1 while nobody is signed in).
struct RoleViewer {
    bool isOwner = false;
    int highestPosition = -1;
    bool operator==(const RoleViewer &) const = default;
};

/// A role's rank: its index in the bottom-up role order plus 1; an unlisted
/// role stands one past the end. Compared only with highest positions.
int rolePosition(const QStringList &roleOrder, const QString &roleId);
/// The owner manages every role, anyone else only roles strictly below
/// their highest position.
bool mayManageRole(const RoleViewer &viewer, const QStringList &roleOrder, const QString &roleId);
/// The owner acts on everyone; anyone else only on members whose highest
/// position is strictly below their own.
bool outranks(const RoleViewer &viewer, int memberHighestPosition);

/// The viewer's server permissions that moderation asks for.
struct ModerationRights {
    bool manageRoles = false;
    bool kickMembers = false;
    bool banMembers = false;
    bool operator==(const ModerationRights &) const = default;
};

/// The member acted on, as seen by the viewer.
struct MemberTarget {
    bool isSelf = false;
    bool isOwner = false;
    int highestPosition = 0;
    bool operator==(const MemberTarget &) const = default;
};

/// What the viewer may do to one member.
struct MemberActions {
    bool manageRoles = false;
    bool kick = false;
    bool ban = false;
    /// Only the owner, on their own row.
    bool transferOwnership = false;

    bool any() const { return manageRoles || kick || ban || transferOwnership; }
    bool operator==(const MemberActions &) const = default;
};

/// Each action needs its permission and that the viewer outranks the
/// member; nobody but the owner acts on their own row (the owner only
/// manages their roles there), and nobody kicks or bans the owner.
MemberActions memberActionsFor(const RoleViewer &viewer, const ModerationRights &rights, const MemberTarget &target);

/// The roles the viewer may hand out, in the given order (highest first):
/// the non-default roles they may manage.
QList<models::Role> assignableRoles(
    const QList<models::Role> &highestFirst, const QStringList &roleOrder, const RoleViewer &viewer);

// What the server refuses, asked before the user tries it. Each answer is
// none when the write would go through, else the reason a disabled control
// shows. `held` is the viewer's server-level mask, `channelMask` their mask
// in one channel; the owner holds everything.

/// Creating a role needs Manage Roles and, below the owner, a role above the
/// default one: the new role is listed just above the default role.
std::optional<QString> createRoleRefusal(const RoleViewer &viewer, qint64 held);
/// The bits a new role starts with: the usual new-role mask, less what a
/// non-owner lacks, since nobody hands out more than they hold.
qint64 newRoleMaskFor(const RoleViewer &viewer, qint64 held);
/// Editing a role: Manage Roles and the role editor's rank rule.
std::optional<QString> roleEditRefusal(
    const RoleViewer &viewer, qint64 held, const QStringList &roleOrder, const models::Role &role);
/// Turning one bit of an editable role on or off: below the owner, only a
/// bit the viewer holds.
std::optional<QString> roleBitRefusal(const RoleViewer &viewer, qint64 held, int bit);
/// Giving a member a role: Manage Roles, the role and the member below the
/// viewer, and every bit of the role held. Taking it away needs no bits.
std::optional<QString> assignRoleRefusal(const RoleViewer &viewer, qint64 held, const QStringList &roleOrder,
    const models::Role &role, int memberHighestPosition);
/// Editing a channel's overrides: Manage Channels or Manage Roles in that
/// channel, and View there.
std::optional<QString> channelOverridesRefusal(const RoleViewer &viewer, qint64 channelMask);
/// Setting or clearing one bit of an override: below the owner, only a bit
/// the viewer holds in that channel.
std::optional<QString> overrideBitRefusal(const RoleViewer &viewer, qint64 channelMask, int bit);

/// A ban's reason from its field: trimmed, none when nothing is left.
std::optional<QString> banReasonOf(const QString &field);

} // namespace quenli::flows
