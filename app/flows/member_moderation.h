#pragma once

#include "flows/rank_rules.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QString>

namespace quenli::providers {
class AuthProviders;
class PermissionProviders;
class RoleProviders;
class ServerProviders;
}

namespace quenli::flows {

/// The holders moderation reads and writes, by reference.
struct ModerationHolders {
    providers::AuthProviders &auth;
    providers::ServerProviders &servers;
    providers::RoleProviders &roles;
    providers::PermissionProviders &permissions;
};

/// The signed-in user as a viewer of the selected server's ranks.
RoleViewer selectedServerViewer(const ModerationHolders &holders);
/// Of the roles offered to a member (`memberUserId`), those the signed-in
/// user may not give, with the reason.
QMap<QString, QString> lockedAssignments(
    const ModerationHolders &holders, const QString &memberUserId, const QList<models::Role> &offered);
/// The signed-in user's moderation permissions in the selected server.
ModerationRights selectedServerRights(const ModerationHolders &holders);

/// Removes the membership `memberId` from the selected server.
[[nodiscard]] QCoro::Task<> kickMember(ModerationHolders holders, QString memberId);
/// Bans `userId` from the selected server in the signed-in user's name, with
/// the reason field's text trimmed (none when blank), then reloads the
/// member rows. A refusal reaches the caller with nothing reloaded.
[[nodiscard]] QCoro::Task<> banMember(ModerationHolders holders, QString userId, QString reasonField);
/// Gives the member the role (`on`) or takes it away; the member roles
/// change after the backend agreed.
[[nodiscard]] QCoro::Task<> setMemberRole(ModerationHolders holders, QString memberId, QString roleId, bool on);

} // namespace quenli::flows
