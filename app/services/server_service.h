#pragma once

#include "models/server.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quenli::supabase {
class SupabaseClient;
}

namespace quenli::services {

/// Servers, memberships, the user's rail order and server icons. Stateless:
/// every operation is one sequence of requests, awaited one after the other,
/// and backend failures reach the caller unchanged. Writes to a named row ask
/// for it back and fail when no row changed.
class ServerService {
public:
    explicit ServerService(supabase::SupabaseClient &client)
        : m_client(client)
    {
    }

    /// The user's "server_order"; empty when null. Fails without a user row.
    [[nodiscard]] QCoro::Task<QStringList> fetchServerOrder(QString userId);
    /// The servers of the user's order, in that order (unlisted ones last).
    [[nodiscard]] QCoro::Task<QList<models::Server>> fetchServersOrdered(QString userId);
    /// One server row, or none when it is not visible.
    [[nodiscard]] QCoro::Task<std::optional<models::Server>> fetchServer(QString serverId);
    /// The server, the owner's membership, the categories "Text" and "Voice",
    /// the channels "general" and "General" in them, and both order lists.
    /// Returns the first insert's row (without the order lists). No rollback.
    [[nodiscard]] QCoro::Task<models::Server> createServer(QString name, QString ownerId);
    [[nodiscard]] QCoro::Task<> renameServer(QString serverId, QString name);
    [[nodiscard]] QCoro::Task<> deleteServer(QString serverId);
    /// Leaving a server one no longer belongs to is no failure.
    [[nodiscard]] QCoro::Task<> leaveServer(QString serverId, QString userId);
    /// `memberId` is the "server_members" row id.
    [[nodiscard]] QCoro::Task<> kickMember(QString memberId);
    [[nodiscard]] QCoro::Task<> transferOwnership(QString serverId, QString newOwnerId);
    [[nodiscard]] QCoro::Task<> updateServerOrder(QString userId, QStringList serverIds);
    /// Stores the icon at "<server id>/icon.jpg" (replacing one) and records
    /// "server-icons/<server id>/icon.jpg" on the row; returns that path.
    [[nodiscard]] QCoro::Task<QString> uploadServerIcon(QString serverId, QByteArray bytes);
    /// Removes the stored object, then clears "icon_url".
    [[nodiscard]] QCoro::Task<> removeServerIcon(QString serverId, QString iconPath);
    /// The member rows with the member's "users" row nested under "users".
    [[nodiscard]] QCoro::Task<QList<QJsonObject>> fetchMembersWithProfiles(QString serverId);

private:
    supabase::SupabaseClient &m_client;
};

/// The object path within "server-icons" of a stored icon path.
QString serverIconObjectPath(QString storedPath);

} // namespace quenli::services
