#pragma once

#include "models/friendship.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace quenli::supabase {
class SupabaseClient;
}

namespace quenli::services {

/// Friend links between two users ("friendships") and the user search behind
/// "add friend". User ids are "users"."id" values. Failures reach the caller.
class FriendService {
public:
    explicit FriendService(supabase::SupabaseClient &client)
        : m_client(client)
    {
    }

    /// Every link in which the user is requester or addressee, in the backend's order.
    [[nodiscard]] QCoro::Task<QList<models::Friendship>> fetchFriendships(QString userId);
    /// Fails with the backend's no-row error when no user has that exact user name.
    [[nodiscard]] QCoro::Task<models::Friendship> sendRequest(QString requesterId, QString username);
    [[nodiscard]] QCoro::Task<models::Friendship> sendRequestById(QString requesterId, QString addresseeId);
    [[nodiscard]] QCoro::Task<> acceptRequest(QString friendshipId);
    [[nodiscard]] QCoro::Task<> declineRequest(QString friendshipId);
    [[nodiscard]] QCoro::Task<> removeFriendship(QString friendshipId);
    /// At most 10 users (not `excludedUserId`) whose user name or display name
    /// contains the text, ignoring case, as raw rows with "id", "username",
    /// "display_name" and "avatar_path". Fewer than 2 characters: none, and no request.
    [[nodiscard]] QCoro::Task<QList<QJsonObject>> searchUsers(QString query, QString excludedUserId);

private:
    [[nodiscard]] QCoro::Task<> setStatus(QString friendshipId, models::FriendshipStatus status);

    supabase::SupabaseClient &m_client;
};

} // namespace quenli::services
