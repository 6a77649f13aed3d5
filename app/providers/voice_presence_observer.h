#pragma once

#include "models/voice_presence_entry.h"
#include "state/notifier.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace quenli::core {
class ErrorZone;
}

namespace quenli::supabase {
class RealtimeChannel;
class SupabaseClient;
} // namespace quenli::supabase

namespace quenli::providers {

/// Voice channel id to its participants, sorted by user id.
using VoicePresenceMap = QHash<QString, QList<models::VoicePresenceEntry>>;

/// Who sits in which voice channel ("voice_participants"): one real-time
/// channel and a periodic refresh per observed channel, and the own row
/// written through the voice service's presence hooks.
class VoicePresenceObserver final : public state::Notifier<VoicePresenceMap> {
public:
    /// `ownAuthId` reads the signed-in authentication id (none when signed out).
    VoicePresenceObserver(supabase::SupabaseClient &client, core::ErrorZone &zone,
        std::function<std::optional<QString>()> ownAuthId,
        std::chrono::milliseconds refreshEvery = std::chrono::seconds(30));

    /// Makes these the observed channels: new ones are subscribed and
    /// fetched, dropped ones unsubscribed and forgotten.
    void observe(const QStringList &channelIds);
    /// Fetches every observed channel again, without waiting.
    void refreshAll();
    /// Shows the own new marks at once and writes the own row; a channel
    /// that does not list the user yet shows them after its change event.
    [[nodiscard]] QCoro::Task<> track(QString channelId, QJsonObject payload);
    /// Removes the own entry and row; nothing when nothing is tracked.
    [[nodiscard]] QCoro::Task<> untrack(QString channelId);
    /// Deletes the rows of the own user that an earlier run left behind.
    /// Every error is ignored.
    [[nodiscard]] QCoro::Task<> cleanupOwnStaleRow();
    /// Stops everything; later changes are not published.
    void disposeAll() { dispose(); }

    QStringList observed() const { return m_observed.values(); }

private:
    void subscribe(const QString &channelId);
    [[nodiscard]] QCoro::Task<> fetchChannel(QString channelId);
    /// Takes the user out of every list held, publishing once.
    void dropEntriesOf(const QString &userId);
    void emitEntries();
    void release();

    supabase::SupabaseClient &m_client;
    core::ErrorZone &m_zone;
    std::function<std::optional<QString>()> m_ownAuthId;
    QSet<QString> m_observed;
    QHash<QString, QPointer<supabase::RealtimeChannel>> m_channels;
    VoicePresenceMap m_entries;
    std::optional<QString> m_trackedUser;
    QTimer *m_refresh;
};

} // namespace quenli::providers
