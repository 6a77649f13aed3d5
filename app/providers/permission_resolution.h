#pragma once

#include "models/channel.h"
#include "models/permission.h"
#include "models/role.h"
#include "models/server.h"
#include "services/role_service.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace quenli::providers {

/// The masks one role's override sets in one channel.
struct OverrideEntry {
    qint64 allow = 0;
    qint64 deny = 0;

    bool operator==(const OverrideEntry &) const = default;
};

/// Role id to its override in one channel.
using RoleOverrides = QMap<QString, OverrideEntry>;
/// Channel id to the overrides of that channel; channels without any have no key.
using ServerOverrides = QMap<QString, RoleOverrides>;
/// Raw "server_members" rows (member columns and the nested "users" row).
using MemberRows = QList<QJsonObject>;

/// The owner's rank, above every role.
inline constexpr int kOwnerPosition = 999999;

/// What permission questions about the selected server are answered from:
/// snapshots of the server, role, member-role, member and override holders.
struct PermissionInputs {
    /// None: no server selected, or its row is not in the list (yet).
    const std::optional<models::Server> &server;
    /// Highest rank first.
    const QList<models::Role> &roles;
    const services::MemberRoleMap &memberRoles;
    const MemberRows &members;
    const ServerOverrides &overrides;
};

/// The member id of the first member row of `userId`, or none.
std::optional<QString> memberIdOf(const MemberRows &members, const QString &userId);
/// The first role with the default flag, or null.
const models::Role *defaultRoleOf(const QList<models::Role> &roles);

/// The server-level mask: 0 without a server or for a non-member, every
/// permission for the owner, else the default role's mask OR the member's roles.
qint64 effectivePermissions(const PermissionInputs &in, const QString &userId);

/// A member's mask in one channel. The default role's override adjusts the
/// base; every other role the member holds adds its own mask with its
/// override applied (deny clears bits of that mask, allow adds), and its deny
/// also clears base bits. Any allow wins over any deny.
qint64 resolveChannelMask(
    const QStringList &memberRoleIds, const RoleOverrides *overrides, const QList<models::Role> &roles);

/// The user's mask in a channel: every permission for the owner, none for a
/// non-member or without a server, else `resolveChannelMask` of their roles.
qint64 channelMaskOf(const PermissionInputs &in, const QString &userId, const QString &channelId);

/// The signed-in user's permission in a channel; none: nobody is signed in.
bool hasChannelPermission(const PermissionInputs &in, const std::optional<QString> &userId, const QString &channelId,
    models::Permission perm);

/// `sorted` unchanged while nobody is signed in, no server is selected or no
/// channel has overrides; otherwise the channels the user may view.
QList<models::Channel> visibleChannels(
    const PermissionInputs &in, const std::optional<QString> &userId, const QList<models::Channel> &sorted);

/// The owner's position, 0 for a non-member, else at least 1: one above the
/// highest held role's index in the role order (an unlisted role counts as
/// the order's length).
int highestRolePosition(const PermissionInputs &in, const QString &userId);

/// The server roles the member holds, highest first.
QList<models::Role> memberAssignedRoles(const PermissionInputs &in, const QString &memberId);
/// The highest held role that has a display colour.
std::optional<models::Role> memberDisplayColor(const QList<models::Role> &assignedRoles);
/// The colour of the user's highest coloured role in the selected server.
std::optional<QColor> userRoleColor(const PermissionInputs &in, const QString &userId);

} // namespace quenli::providers
