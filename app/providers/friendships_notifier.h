#pragma once

#include "models/friendship.h"
#include "state/notifier.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>

#include <optional>

namespace quenli::core {
class ErrorZone;
}

namespace quenli::services {
class FriendService;
}

namespace quenli::providers {

/// The signed-in user's friend links of every status, in the backend's order.
struct FriendshipsState {
    QList<models::Friendship> friendships;
    /// False until the first load has finished; true at once when signed out.
    bool isLoaded = false;

    QList<models::Friendship> accepted() const;
    /// Pending links addressed to `userId`.
    QList<models::Friendship> incoming(const QString &userId) const;
    /// Pending links `userId` asked for.
    QList<models::Friendship> outgoing(const QString &userId) const;
    /// The first link of any status with the other user, or none.
    std::optional<models::Friendship> friendshipWith(const QString &otherUserId) const;
};

/// Holds `friendshipsProvider`: built anew, empty, for every signed-in user
/// record, and loading at once. Changes go to the backend first and reload
/// after success; their failures reach the caller.
class FriendshipsNotifier : public state::Notifier<FriendshipsState> {
public:
    /// `userId`: users.id of the signed-in user, none when signed out.
    FriendshipsNotifier(services::FriendService &service, core::ErrorZone &zone, std::optional<QString> userId);

    const std::optional<QString> &userId() const { return m_userId; }

    /// Loads again when signed in; its failure reaches the caller.
    [[nodiscard]] QCoro::Task<> refresh();

    QList<models::Friendship> accepted() const { return state().accepted(); }
    QList<models::Friendship> incoming(const QString &userId) const { return state().incoming(userId); }
    QList<models::Friendship> outgoing(const QString &userId) const { return state().outgoing(userId); }
    std::optional<models::Friendship> friendshipWith(const QString &otherUserId) const
    {
        return state().friendshipWith(otherUserId);
    }

    /// Nothing when signed out.
    [[nodiscard]] QCoro::Task<> sendRequest(QString username);
    [[nodiscard]] QCoro::Task<> sendRequestById(QString userId);
    [[nodiscard]] QCoro::Task<> accept(QString friendshipId);
    [[nodiscard]] QCoro::Task<> decline(QString friendshipId);
    [[nodiscard]] QCoro::Task<> remove(QString friendshipId);

    /// Users found for the text that have no link of any status with the
    /// signed-in user; none when signed out.
    [[nodiscard]] QCoro::Task<QList<QJsonObject>> searchUsers(QString query);

private:
    [[nodiscard]] QCoro::Task<> load();

    services::FriendService &m_service;
    std::optional<QString> m_userId;
};

} // namespace quenli::providers
