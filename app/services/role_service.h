#pragma once

#include "models/permission.h"
#include "models/role.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace quenli::supabase {
class SupabaseClient;
}

namespace quenli::services {

/// Member id ("server_members" row id) to the ids of the roles it holds.
using MemberRoleMap = QMap<QString, QStringList>;

/// The colour part of a role update: kept as it is, set, or cleared (null).
struct ColorUpdate {
    enum class Kind { Keep, Set, Clear };
    Kind kind = Kind::Keep;
    QString color;

    static ColorUpdate keep() { return {}; }
    static ColorUpdate set(QString color) { return { Kind::Set, std::move(color) }; }
    static ColorUpdate clear() { return { Kind::Clear, {} }; }
    bool isGiven() const { return kind != Kind::Keep; }
};

/// Everything that decides who may do what in a server: roles, role
/// assignments, the rank order, channel overrides and bans. Stateless;
/// failures reach the caller unchanged. Writes to a named row ask for it back
/// and fail when no row changed; removing a link (assignment, override, ban)
/// that is already gone is no failure.
class RoleService {
public:
    explicit RoleService(supabase::SupabaseClient &client)
        : m_client(client)
    {
    }

    [[nodiscard]] QCoro::Task<QList<models::Role>> fetchRoles(QString serverId);
    /// A role without colour, with the new-role mask unless told otherwise.
    [[nodiscard]] QCoro::Task<models::Role> createRole(
        QString name, QString serverId, qint64 permissions = models::Permissions::newRole);
    /// Sends only what is given; nothing at all when nothing is.
    [[nodiscard]] QCoro::Task<> updateRole(
        QString roleId, std::optional<QString> name, ColorUpdate color, std::optional<qint64> permissions);
    [[nodiscard]] QCoro::Task<> deleteRole(QString roleId);
    /// Bottom-up: index 0 holds the default role.
    [[nodiscard]] QCoro::Task<> updateRoleOrder(QString serverId, QStringList order);

    [[nodiscard]] QCoro::Task<MemberRoleMap> fetchMemberRoles(QString serverId);
    [[nodiscard]] QCoro::Task<> assignRole(QString memberId, QString roleId);
    [[nodiscard]] QCoro::Task<> removeRole(QString memberId, QString roleId);

    /// The raw rows ("channel_id", "role_id", "allow", "deny").
    [[nodiscard]] QCoro::Task<QList<QJsonObject>> fetchChannelOverrides(QString channelId);
    /// Merges on (channel, role).
    [[nodiscard]] QCoro::Task<> setChannelOverride(QString channelId, QString roleId, qint64 allow, qint64 deny);
    [[nodiscard]] QCoro::Task<> removeChannelOverride(QString channelId, QString roleId);

    /// Ban rows with the banned user's row under "users" and the banning
    /// user's "username" and "display_name" under "banner".
    [[nodiscard]] QCoro::Task<QList<QJsonObject>> fetchBans(QString serverId);
    /// Inserts the ban, then removes the membership (only once the ban stands).
    [[nodiscard]] QCoro::Task<> banMember(
        QString serverId, QString userId, QString bannedBy, std::optional<QString> reason);
    [[nodiscard]] QCoro::Task<> unbanMember(QString serverId, QString userId);

private:
    supabase::SupabaseClient &m_client;
};

} // namespace quenli::services
