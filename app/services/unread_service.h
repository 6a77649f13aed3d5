#pragma once

#include "core/utc_time.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <QString>

#include <optional>

namespace quenli::supabase {
class SupabaseClient;
}

namespace quenli::services {

/// The signed-in user's read marks per channel and per direct-message partner
/// ("channel_last_read", "dm_last_read") and the unread sets the backend
/// computes. Failures reach the caller.
class UnreadService {
public:
    explicit UnreadService(supabase::SupabaseClient &client)
        : m_client(client)
    {
    }

    /// Channels with messages the user has not read.
    [[nodiscard]] QCoro::Task<QSet<QString>> getUnreadChannels(QString userId);
    /// Friends whose direct messages the user has not read.
    [[nodiscard]] QCoro::Task<QSet<QString>> getUnreadDms(QString userId);
    /// The time of the last direct message with each friend.
    [[nodiscard]] QCoro::Task<QHash<QString, core::UtcTime>> getDmLastActivity(QString userId);
    /// Marks the channel read now. A channel deleted meanwhile is not an error.
    [[nodiscard]] QCoro::Task<> markChannelRead(QString userId, QString channelId);
    [[nodiscard]] QCoro::Task<> markDmRead(QString userId, QString friendId);
    /// None when the user never read the channel.
    [[nodiscard]] QCoro::Task<std::optional<core::UtcTime>> getChannelLastRead(QString userId, QString channelId);
    [[nodiscard]] QCoro::Task<std::optional<core::UtcTime>> getDmLastRead(QString userId, QString friendId);

private:
    [[nodiscard]] QCoro::Task<> markRead(QString table, QString targetColumn, QString userId, QString targetId);
    [[nodiscard]] QCoro::Task<std::optional<core::UtcTime>> lastRead(
        QString table, QString targetColumn, QString userId, QString targetId);
    [[nodiscard]] QCoro::Task<QJsonArray> rowsOf(QString procedure, QString userId);

    supabase::SupabaseClient &m_client;
};

} // namespace quenli::services
