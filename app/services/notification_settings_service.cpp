/*
 * Stores notification choices in three tables, where the absence of a row is itself an answer:
 * mode "all" for a channel or server, not muted for a direct-message conversation. Channels and
 * servers share modesOf for reading and setMode for writing, and differ only in the table and
 * target column passed in. Muted conversations carry no mode, so their row is inserted or deleted
 * as a whole. Each call goes to the backend, as no settings are kept here.
 */
#include "services/notification_settings_service.h"

#include "core/json_row.h"
#include "services/backend_names.h"
#include "supabase/supabase_client.h"

#include <QJsonArray>
#include <QJsonObject>

namespace quenli::services {

namespace {

const QString kChannelSettings = QStringLiteral("channel_notification_settings");
const QString kServerSettings = QStringLiteral("server_notification_settings");
const QString kDmMuted = QStringLiteral("dm_muted");
const QString kMode = QStringLiteral("mode");

// The two ids that say whose setting it is and what it applies to; setMode adds the mode, and
// toggleDmMute stores the pair as it is.
QJsonObject pairRow(const QString &userId, const QString &targetColumn, const QString &targetId)
{
    QJsonObject row;
    row.insert(kUserId, userId);
    row.insert(targetColumn, targetId);
    return row;
}

} // namespace

// Loads all of the user's rows of one table in a single request. A row with an unknown mode text
// is left out of the result, so the target reads as "all", the same as with no row.
QCoro::Task<NotificationModes> NotificationSettingsService::modesOf(QString table, QString targetColumn, QString userId)
{
    const QString columns = targetColumn + QLatin1String(", ") + kMode;
    const QJsonArray rows = co_await m_client.from(table).select(columns).eq(kUserId, userId).execute();
    NotificationModes modes;
    for (const QJsonValue &value : rows) {
        const core::JsonRow row(value.toObject());
        // "all" never stands as a value: a reader finding no key takes it.
        const auto mode = notificationModeFromStored(row.req<QString>(kMode));
        if (mode && *mode != NotificationMode::All)
            modes.insert(row.req<QString>(targetColumn), *mode);
    }
    co_return modes;
}

QCoro::Task<NotificationModes> NotificationSettingsService::getChannelSettings(QString userId)
{
    co_return co_await modesOf(kChannelSettings, kChannelId, userId);
}

QCoro::Task<NotificationModes> NotificationSettingsService::getServerSettings(QString userId)
{
    co_return co_await modesOf(kServerSettings, kServerId, userId);
}

QCoro::Task<> NotificationSettingsService::setMode(
    QString table, QString targetColumn, QString userId, QString targetId, NotificationMode mode)
{
    // Going back to the default deletes the row instead of storing "all". The answer is not
    // inspected, so resetting a target that has no row is not treated as an error here.
    if (mode == NotificationMode::All) {
        co_await m_client.from(table).remove().eq(kUserId, userId).eq(targetColumn, targetId).execute();
        co_return;
    }
    QJsonObject row = pairRow(userId, targetColumn, targetId);
    row.insert(kMode, storedName(mode));
    // An upsert lets the same call create the first setting or replace an earlier one, with no
    // look-up beforehand.
    co_await m_client.from(table).upsert(row).execute();
}

QCoro::Task<> NotificationSettingsService::setChannelMode(QString userId, QString channelId, NotificationMode mode)
{
    co_await setMode(kChannelSettings, kChannelId, userId, channelId, mode);
}

QCoro::Task<> NotificationSettingsService::setServerMode(QString userId, QString serverId, NotificationMode mode)
{
    co_await setMode(kServerSettings, kServerId, userId, serverId, mode);
}

QCoro::Task<QSet<QString>> NotificationSettingsService::getMutedDms(QString userId)
{
    const QJsonArray rows = co_await m_client.from(kDmMuted).select(kFriendId).eq(kUserId, userId).execute();
    QSet<QString> muted;
    for (const QJsonValue &row : rows)
        muted.insert(core::JsonRow(row.toObject()).req<QString>(kFriendId));
    co_return muted;
}

// Reads first and then writes the opposite, so a successful toggle takes two requests. The
// returned value is the state after the change: false after the delete, true after the insert.
QCoro::Task<bool> NotificationSettingsService::toggleDmMute(QString userId, QString friendId)
{
    const std::optional<QJsonObject> existing
        = co_await m_client.from(kDmMuted).select(kFriendId).eq(kUserId, userId).eq(kFriendId, friendId).maybeSingle();
    if (existing) {
        co_await m_client.from(kDmMuted).remove().eq(kUserId, userId).eq(kFriendId, friendId).execute();
        co_return false;
    }
    const QJsonObject row = pairRow(userId, kFriendId, friendId);
    co_await m_client.from(kDmMuted).insert(row).execute();
    co_return true;
}

} // namespace quenli::services
