#pragma once

#include "models/user.h"
#include "state/cell.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include <optional>

namespace quenli::core {
class ErrorZone;
}

namespace quenli::supabase {
class SupabaseClient;
}

namespace quenli::providers {

/// Writes the signed-in user's status and last-seen time: a heartbeat keeps
/// the row fresh, an idle timer turns it idle, and background/foreground
/// changes step aside. Write failures are logged, never raised.
class PresenceService : public QObject {
public:
    PresenceService(supabase::SupabaseClient &client, core::ErrorZone &zone, QObject *parent = nullptr);

    [[nodiscard]] QCoro::Task<> track(QString userId);
    [[nodiscard]] QCoro::Task<> untrack(QString userId);
    [[nodiscard]] QCoro::Task<> setStatus(QString userId, models::UserStatus status);
    [[nodiscard]] QCoro::Task<> setProfilePrivacy(QString userId, QString privacy);
    [[nodiscard]] QCoro::Task<> pause();
    [[nodiscard]] QCoro::Task<> resume();
    /// Writes the row now, as the next heartbeat would (the backend is back
    /// after an outage that the heartbeat's writes did not reach). Nothing
    /// while no heartbeat runs: untracked, or paused in the background.
    [[nodiscard]] QCoro::Task<> republish();
    /// In the background during a call: present, but never idle.
    void backgroundWithCall();
    /// Reports user input.
    void resetIdleTimer();
    void dispose();

    models::UserStatus currentStatus() const { return m_status.read(); }
    /// The status as a holder, for the holders derived from it.
    state::Cell<models::UserStatus> &currentStatusCell() { return m_status; }
    bool autoIdle() const { return m_autoIdle; }
    std::optional<QString> trackedUserId() const { return m_trackedUserId; }
    bool heartbeatRunning() const { return m_heartbeat.isActive(); }
    bool idleTimerRunning() const { return m_idle.isActive(); }

private:
    [[nodiscard]] QCoro::Task<> upsertSelf();
    /// Updates the row of `userId`; a failure is logged after `failurePrefix`.
    [[nodiscard]] QCoro::Task<> writeRow(QString userId, QJsonObject values, QString failurePrefix);
    QJsonObject statusRow(models::UserStatus status) const;
    void startHeartbeat();
    void goIdle();
    void stopTimers();

    supabase::SupabaseClient &m_client;
    core::ErrorZone &m_zone;
    QTimer m_heartbeat;
    QTimer m_idle;
    std::optional<QString> m_trackedUserId;
    state::Cell<models::UserStatus> m_status { models::UserStatus::Online };
    bool m_autoIdle = false;
};

} // namespace quenli::providers
