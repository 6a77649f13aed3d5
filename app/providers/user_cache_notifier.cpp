#include "providers/user_cache_notifier.h"

#include "core/errors.h"
#include "core/json_row.h"
#include "core/logging.h"
#include "supabase/supabase_client.h"

namespace quenli::providers {

UserCacheNotifier::UserCacheNotifier(supabase::SupabaseClient &client)
    : state::Notifier<std::shared_ptr<const UserMap>>(std::make_shared<const UserMap>())
    , m_client(client)
{
}

void UserCacheNotifier::publishWith(const QString &id, models::User user)
{
    auto next = std::make_shared<UserMap>(*state());
    next->insert(id, std::move(user));
    publish(std::move(next));
}

QCoro::Task<std::optional<models::User>> UserCacheNotifier::fetch(QString userId)
{
    if (auto cached = state()->value(userId))
        co_return cached;
    auto alive = this->alive();
    const std::optional<QJsonObject> row = co_await m_client.from(QString(QLatin1String("users")))
                                               .select()
                                               .eq(QString(QLatin1String("id")), userId)
                                               .maybeSingle();
    if (!row)
        co_return std::nullopt;
    models::User user = models::User::fromJson(*row, m_client.clock().now());
    if (alive)
        publishWith(userId, user);
    co_return user;
}

QCoro::Task<> UserCacheNotifier::fetchMany(QSet<QString> ids)
{
    QStringList missing;
    for (const QString &id : std::as_const(ids)) {
        if (!state()->contains(id))
            missing.append(id);
    }
    if (missing.isEmpty())
        co_return;
    missing.sort();
    auto alive = this->alive();
    const QJsonArray rows = co_await m_client.from(QString(QLatin1String("users")))
                                .select()
                                .in(QString(QLatin1String("id")), missing)
                                .execute();
    QList<models::User> users;
    for (const QJsonValue &row : rows)
        users.append(models::User::fromJson(row.toObject(), m_client.clock().now()));
    if (!alive)
        co_return;
    auto next = std::make_shared<UserMap>(*state());
    for (models::User &user : users) {
        const QString id = user.id; // copied: the move below may happen first
        next->insert(id, std::move(user));
    }
    publish(std::move(next));
}

QCoro::Task<> UserCacheNotifier::invalidate(QString userId)
{
    auto alive = this->alive();
    const std::optional<QJsonObject> row = co_await m_client.from(QString(QLatin1String("users")))
                                               .select()
                                               .eq(QString(QLatin1String("id")), userId)
                                               .maybeSingle();
    if (row && alive)
        publishWith(userId, models::User::fromJson(*row, m_client.clock().now()));
}

void UserCacheNotifier::updateLocal(const QString &userId, models::User user)
{
    publishWith(userId, std::move(user));
}

void UserCacheNotifier::updateFromJson(const QJsonObject &row, const QString &ownId)
{
    models::User user = models::User::fromJson(row, m_client.clock().now());
    if (user.id == ownId) {
        // The own status on this device is the presence service's, not the row's.
        if (const auto cached = state()->value(user.id))
            user.status = cached->status;
    }
    const QString id = user.id;
    publishWith(id, std::move(user));
}

void UserCacheNotifier::bulkUpdateFromJson(const QJsonArray &rows, const QString &ownId)
{
    std::shared_ptr<UserMap> next;
    for (const QJsonValue &value : rows) {
        models::User user = models::User::fromJson(value.toObject(), m_client.clock().now());
        if (user.id == ownId)
            continue;
        const UserMap &current = next ? *next : *state();
        if (const auto cached = current.value(user.id); cached && !(cached->lastSeen < user.lastSeen))
            continue;
        if (!next)
            next = std::make_shared<UserMap>(*state());
        const QString id = user.id;
        next->insert(id, std::move(user));
    }
    if (next)
        publish(std::move(next));
}

QCoro::Task<> UserCacheNotifier::refreshStatuses(QString skippedId)
{
    QStringList ids = state()->ids();
    ids.removeAll(skippedId);
    if (ids.isEmpty())
        co_return;
    std::exception_ptr failure;
    try {
        co_await applyStatuses(ids);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        qCDebug(core::lcServices).noquote()
            << QString(QLatin1String("UserCacheNotifier: refreshStatuses failed: ")) + core::describeException(failure);
}

QCoro::Task<> UserCacheNotifier::applyStatuses(QStringList ids)
{
    auto alive = this->alive();
    // Every id travels in the request line: batches keep it within what
    // servers accept, however large the cache grows.
    QJsonArray rows;
    for (qsizetype from = 0; from < ids.size(); from += kStatusBatchSize) {
        const QJsonArray batch = co_await m_client.from(QString(QLatin1String("users")))
                                     .select(QString(QLatin1String("id, status, last_seen")))
                                     .in(QString(QLatin1String("id")), ids.mid(from, kStatusBatchSize))
                                     .execute();
        if (!alive)
            co_return;
        for (const QJsonValue &value : batch)
            rows.append(value);
    }
    auto next = std::make_shared<UserMap>(*state());
    for (const QJsonValue &value : std::as_const(rows)) {
        const core::JsonRow row(value.toObject());
        const QString id = row.req<QString>(u"id");
        const models::UserStatus status = models::userStatusFromStored(row.object().value(u"status"));
        const core::UtcTime lastSeen = core::UtcTime::parseIso(row.req<QString>(u"last_seen"));
        if (const auto cached = next->value(id)) {
            models::User user = *cached;
            user.status = status;
            user.lastSeen = lastSeen;
            next->insert(id, std::move(user));
        }
    }
    publish(std::move(next));
}

void UserCacheNotifier::clear()
{
    publish(std::make_shared<const UserMap>());
}

} // namespace quenli::providers
