#include "services/unread_service.h"

#include "core/errors.h"
#include "core/json_row.h"
#include "services/backend_names.h"
#include "supabase/supabase_client.h"

#include <QJsonArray>

namespace quenli::services {

namespace {

const QString kChannelLastRead = QStringLiteral("channel_last_read");
const QString kDmLastRead = QStringLiteral("dm_last_read");
const QString kLastReadAt = QStringLiteral("last_read_at");
// The channel of a read mark no longer exists.
const QString kForeignKeyViolation = QStringLiteral("23503");

QJsonObject readMark(const QString &userId, const QString &targetColumn, const QString &targetId, core::UtcTime now)
{
    QJsonObject row;
    row.insert(kUserId, userId);
    row.insert(targetColumn, targetId);
    row.insert(kLastReadAt, now.toIso());
    return row;
}

QSet<QString> textsOf(const QJsonArray &rows, const QString &column)
{
    QSet<QString> texts;
    for (const QJsonValue &row : rows)
        texts.insert(core::JsonRow(row.toObject()).req<QString>(column));
    return texts;
}

} // namespace

QCoro::Task<QJsonArray> UnreadService::rowsOf(QString procedure, QString userId)
{
    QJsonObject arguments;
    arguments.insert(QLatin1String("p_user_id"), userId);
    const QJsonValue reply = co_await m_client.rpc(procedure, arguments);
    co_return reply.toArray();
}

QCoro::Task<QSet<QString>> UnreadService::getUnreadChannels(QString userId)
{
    const QJsonArray rows = co_await rowsOf(QString(QLatin1String("get_unread_channels")), userId);
    co_return textsOf(rows, kChannelId);
}

QCoro::Task<QSet<QString>> UnreadService::getUnreadDms(QString userId)
{
    const QJsonArray rows = co_await rowsOf(QString(QLatin1String("get_unread_dms")), userId);
    co_return textsOf(rows, kFriendId);
}

QCoro::Task<QHash<QString, core::UtcTime>> UnreadService::getDmLastActivity(QString userId)
{
    const QJsonArray rows = co_await rowsOf(QString(QLatin1String("get_dm_last_activity")), userId);
    QHash<QString, core::UtcTime> activity;
    for (const QJsonValue &value : rows) {
        const core::JsonRow row(value.toObject());
        // A later row of the same friend replaces an earlier one.
        activity.insert(row.req<QString>(kFriendId), row.req<core::UtcTime>(u"last_message_at"));
    }
    co_return activity;
}

QCoro::Task<> UnreadService::markRead(QString table, QString targetColumn, QString userId, QString targetId)
{
    const QJsonObject row = readMark(userId, targetColumn, targetId, m_client.clock().now());
    co_await m_client.from(table).upsert(row).execute();
}

QCoro::Task<> UnreadService::markChannelRead(QString userId, QString channelId)
{
    std::exception_ptr failure;
    try {
        co_await markRead(kChannelLastRead, kChannelId, userId, channelId);
    } catch (const core::PostgrestError &error) {
        if (error.code() != kForeignKeyViolation)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> UnreadService::markDmRead(QString userId, QString friendId)
{
    co_await markRead(kDmLastRead, kFriendId, userId, friendId);
}

QCoro::Task<std::optional<core::UtcTime>> UnreadService::lastRead(
    QString table, QString targetColumn, QString userId, QString targetId)
{
    const std::optional<QJsonObject> row = co_await m_client.from(table)
                                               .select(kLastReadAt)
                                               .eq(kUserId, userId)
                                               .eq(targetColumn, targetId)
                                               .maybeSingle();
    if (!row)
        co_return std::nullopt;
    co_return core::JsonRow(*row).req<core::UtcTime>(kLastReadAt);
}

QCoro::Task<std::optional<core::UtcTime>> UnreadService::getChannelLastRead(QString userId, QString channelId)
{
    co_return co_await lastRead(kChannelLastRead, kChannelId, userId, channelId);
}

QCoro::Task<std::optional<core::UtcTime>> UnreadService::getDmLastRead(QString userId, QString friendId)
{
    co_return co_await lastRead(kDmLastRead, kFriendId, userId, friendId);
}

} // namespace quenli::services
