/*
 * Keeps one user's friend links in memory and filters them into accepted, incoming and outgoing
 * views. A change waits for the service and then fetches the whole list again, so what gets
 * published is a fetched list and not a local edit. Coroutines that use the instance after a wait
 * take an alive() token beforehand, because the notifier may be gone when the reply arrives.
 * load() needs a user id, so its callers check for one first or go through refresh().
 */
#include "providers/friendships_notifier.h"

#include "core/error_zone.h"
#include "services/friend_service.h"

#include <QSet>

namespace quenli::providers {

using models::Friendship;
using models::FriendshipStatus;

namespace {

template <class Keep> QList<Friendship> kept(const QList<Friendship> &friendships, Keep keep)
{
    QList<Friendship> result;
    for (const Friendship &friendship : friendships) {
        if (keep(friendship))
            result.append(friendship);
    }
    return result;
}

// Links are not filtered by status, so a pending request counts as much as an accepted one. With
// links u1-u2 and u3-u1, the result for u1 is {u2, u3}.
QSet<QString> linkedUsers(const QList<Friendship> &friendships, const QString &userId)
{
    QSet<QString> others;
    for (const Friendship &friendship : friendships)
        others.insert(friendship.friendId(userId));
    return others;
}

// The list and the flag travel in one state, so watchers get both in a single publish.
FriendshipsState loadedState(QList<Friendship> friendships)
{
    FriendshipsState next;
    next.friendships = std::move(friendships);
    next.isLoaded = true;
    return next;
}

} // namespace

QList<Friendship> FriendshipsState::accepted() const
{
    return kept(friendships, [](const Friendship &f) { return f.status == FriendshipStatus::Accepted; });
}

QList<Friendship> FriendshipsState::incoming(const QString &userId) const
{
    // A pending link that u1 sent to u2 is in incoming("u2") and in outgoing("u1").
    return kept(friendships,
        [&](const Friendship &f) { return f.status == FriendshipStatus::Pending && f.addresseeId == userId; });
}

QList<Friendship> FriendshipsState::outgoing(const QString &userId) const
{
    return kept(friendships,
        [&](const Friendship &f) { return f.status == FriendshipStatus::Pending && f.requesterId == userId; });
}

std::optional<Friendship> FriendshipsState::friendshipWith(const QString &otherUserId) const
{
    // Both ends are compared, since either user may have sent the request. Pass the other user's
    // id: the signed-in user's own id would match the first link in the list.
    for (const Friendship &friendship : friendships) {
        if (friendship.requesterId == otherUserId || friendship.addresseeId == otherUserId)
            return friendship;
    }
    return std::nullopt;
}

FriendshipsNotifier::FriendshipsNotifier(
    services::FriendService &service, core::ErrorZone &zone, std::optional<QString> userId)
    : state::Notifier<FriendshipsState>(FriendshipsState { {}, !userId })
    , m_service(service)
    , m_userId(std::move(userId))
{
    if (m_userId)
        core::detach(zone, load());
}

QCoro::Task<> FriendshipsNotifier::load()
{
    auto alive = this->alive();
    // If the fetch throws, nothing is published: the earlier list stays, and isLoaded stays false
    // when no load has succeeded yet.
    QList<Friendship> friendships = co_await m_service.fetchFriendships(*m_userId);
    // Loads may finish out of order: the last reply to arrive wins.
    if (alive)
        publish(loadedState(std::move(friendships)));
}

QCoro::Task<> FriendshipsNotifier::refresh()
{
    if (m_userId)
        co_await load();
}

QCoro::Task<> FriendshipsNotifier::sendRequest(QString username)
{
    if (!m_userId)
        co_return;
    auto alive = this->alive();
    co_await m_service.sendRequest(*m_userId, username);
    if (alive)
        co_await load();
}

QCoro::Task<> FriendshipsNotifier::sendRequestById(QString userId)
{
    if (!m_userId)
        co_return;
    auto alive = this->alive();
    co_await m_service.sendRequestById(*m_userId, userId);
    if (alive)
        co_await load();
}

QCoro::Task<> FriendshipsNotifier::accept(QString friendshipId)
{
    // There is no check for a user id here, so the reload goes through refresh(), which does
    // nothing without one; load() would dereference an empty optional.
    auto alive = this->alive();
    co_await m_service.acceptRequest(friendshipId);
    if (alive)
        co_await refresh();
}

QCoro::Task<> FriendshipsNotifier::decline(QString friendshipId)
{
    auto alive = this->alive();
    co_await m_service.declineRequest(friendshipId);
    if (alive)
        co_await refresh();
}

QCoro::Task<> FriendshipsNotifier::remove(QString friendshipId)
{
    auto alive = this->alive();
    co_await m_service.removeFriendship(friendshipId);
    if (alive)
        co_await refresh();
}

QCoro::Task<QList<QJsonObject>> FriendshipsNotifier::searchUsers(QString query)
{
    if (!m_userId)
        co_return QList<QJsonObject> {};
    // Copied into the coroutine, because m_userId is out of reach after the wait if the instance
    // has gone.
    const QString userId = *m_userId;
    auto alive = this->alive();
    // Filters the answer if the instance is gone by the time it comes.
    QSet<QString> linked = linkedUsers(state().friendships, userId);
    const QList<QJsonObject> rows = co_await m_service.searchUsers(query, userId);
    // The list as it is when the answer comes, while this instance lives.
    if (alive)
        linked = linkedUsers(state().friendships, userId);
    QList<QJsonObject> offered;
    for (const QJsonObject &row : rows) {
        if (!linked.contains(row.value(QLatin1String("id")).toString()))
            offered.append(row);
    }
    co_return offered;
}

} // namespace quenli::providers
