/*
 * Reads and changes the links between users and finds users to link to. List reads fetch an array
 * of rows and convert it one by one. A request by user name first resolves the name to an id and
 * then takes the same path as a request by id. Accepting and declining differ only in the status
 * they pass to one shared update, while removal deletes the row instead of giving it a status.
 */
#include "services/friend_service.h"

#include "services/backend_names.h"
#include "supabase/supabase_client.h"

#include <QJsonArray>

namespace quenli::services {

using supabase::Condition;

namespace {

const QString kFriendships = QStringLiteral("friendships");
const QString kRequesterId = QStringLiteral("requester_id");
const QString kAddresseeId = QStringLiteral("addressee_id");
const QString kUsername = QStringLiteral("username");

// Queries are built outside the coroutines: brace-initialised lists and
// literals inside a co_await expression trip the compiler.
supabase::PostgrestQuery friendshipsOf(supabase::SupabaseClient &client, const QString &userId)
{
    auto query = client.from(kFriendships);
    // The two conditions are joined with OR because the user may stand on either side of a link.
    // Two chained eq filters would both have to hold and would match only a link from the user to
    // themself.
    query.select().or_({ Condition::eq(kRequesterId, userId), Condition::eq(kAddresseeId, userId) });
    return query;
}

// The text may match either name column, while the excluded id is a separate filter that must hold
// as well. For example, "an" finds "Dana" by user name or by display name, but never the row whose
// id is excludedUserId.
supabase::PostgrestQuery usersMatching(
    supabase::SupabaseClient &client, const QString &text, const QString &excludedUserId)
{
    auto query = client.from(kUsers);
    // Quoted inside the "or" tree: separators in the text stay text.
    query.select(QStringLiteral("id, username, display_name, avatar_path"))
        .or_(
            { Condition::containsText(kUsername, text), Condition::containsText(QStringLiteral("display_name"), text) })
        .neq(kId, excludedUserId)
        .limit(10);
    return query;
}

// No status is sent; a new link starts with whatever the backend gives it.
QJsonObject requestRow(const QString &requesterId, const QString &addresseeId)
{
    QJsonObject row;
    row.insert(kRequesterId, requesterId);
    row.insert(kAddresseeId, addresseeId);
    return row;
}

QJsonObject statusRow(models::FriendshipStatus status)
{
    QJsonObject row;
    row.insert(QLatin1String("status"), models::storedName(status));
    return row;
}

} // namespace

QCoro::Task<QList<models::Friendship>> FriendService::fetchFriendships(QString userId)
{
    const auto query = friendshipsOf(m_client, userId);
    const QJsonArray rows = co_await query.execute();
    QList<models::Friendship> friendships;
    friendships.reserve(rows.size());
    for (const QJsonValue &row : rows)
        friendships.append(models::Friendship::fromJson(row.toObject()));
    co_return friendships;
}

QCoro::Task<models::Friendship> FriendService::sendRequest(QString requesterId, QString username)
{
    // single() demands exactly one row, so an unknown name ends the coroutine here with an
    // exception and no friendship is inserted with an empty addressee.
    const QJsonObject user = co_await m_client.from(kUsers).select(kId).eq(kUsername, username).single();
    const QString addresseeId = user.value(kId).toString();
    co_return co_await sendRequestById(requesterId, addresseeId);
}

QCoro::Task<models::Friendship> FriendService::sendRequestById(QString requesterId, QString addresseeId)
{
    const QJsonObject row = requestRow(requesterId, addresseeId);
    const QJsonObject stored = co_await m_client.from(kFriendships).insert(row).select().single();
    co_return models::Friendship::fromJson(stored);
}

QCoro::Task<> FriendService::setStatus(QString friendshipId, models::FriendshipStatus status)
{
    const QJsonObject values = statusRow(status);
    co_await m_client.from(kFriendships).update(values).eq(kId, friendshipId).execute();
}

QCoro::Task<> FriendService::acceptRequest(QString friendshipId)
{
    co_await setStatus(friendshipId, models::FriendshipStatus::Accepted);
}

QCoro::Task<> FriendService::declineRequest(QString friendshipId)
{
    co_await setStatus(friendshipId, models::FriendshipStatus::Declined);
}

QCoro::Task<> FriendService::removeFriendship(QString friendshipId)
{
    co_await m_client.from(kFriendships).remove().eq(kId, friendshipId).execute();
}

QCoro::Task<QList<QJsonObject>> FriendService::searchUsers(QString query, QString excludedUserId)
{
    // Counts UTF-16 units without trimming: "a" returns an empty list before any query is built,
    // "ab" is searched for.
    if (query.size() < 2)
        co_return QList<QJsonObject> {};
    const auto search = usersMatching(m_client, query, excludedUserId);
    const QJsonArray rows = co_await search.execute();
    QList<QJsonObject> users;
    users.reserve(rows.size());
    for (const QJsonValue &row : rows)
        users.append(row.toObject());
    co_return users;
}

} // namespace quenli::services
