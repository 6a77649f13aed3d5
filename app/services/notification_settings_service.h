#pragma once

#include "services/notification_policy.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

namespace quenli::supabase {
class SupabaseClient;
}

namespace quenli::services {

/// Target id to mode; targets without an entry are in mode "all".
using NotificationModes = QHash<QString, NotificationMode>;

/// The user's notification choices per channel and per server
/// ("channel_notification_settings", "server_notification_settings") and the
/// muted direct-message conversations ("dm_muted"). Failures reach the caller.
class NotificationSettingsService {
public:
    explicit NotificationSettingsService(supabase::SupabaseClient &client)
        : m_client(client)
    {
    }

    [[nodiscard]] QCoro::Task<NotificationModes> getChannelSettings(QString userId);
    [[nodiscard]] QCoro::Task<NotificationModes> getServerSettings(QString userId);
    /// "all" deletes the row; any other mode stores it, replacing an earlier one.
    [[nodiscard]] QCoro::Task<> setChannelMode(QString userId, QString channelId, NotificationMode mode);
    [[nodiscard]] QCoro::Task<> setServerMode(QString userId, QString serverId, NotificationMode mode);
    [[nodiscard]] QCoro::Task<QSet<QString>> getMutedDms(QString userId);
    /// Flips what it reads; true when the conversation is now muted.
    [[nodiscard]] QCoro::Task<bool> toggleDmMute(QString userId, QString friendId);

private:
    [[nodiscard]] QCoro::Task<NotificationModes> modesOf(QString table, QString targetColumn, QString userId);
    [[nodiscard]] QCoro::Task<> setMode(
        QString table, QString targetColumn, QString userId, QString targetId, NotificationMode mode);

    supabase::SupabaseClient &m_client;
};

} // namespace quenli::services
