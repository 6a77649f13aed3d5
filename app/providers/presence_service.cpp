/*
 * Keeps the signed-in user's status and last-seen time current in the users table. Tracking a user
 * restores the stored status, writes the row and then starts the heartbeat and idle timers.
 * Pausing stops both timers but keeps the tracked id, so resuming can go on from there, while
 * untracking forgets it. The auto-idle flag separates an idle set by the timer, which user input
 * may undo, from a status the user chose. Writes end in writeRow, which logs failures, so a caller
 * cannot tell from the task whether a write succeeded.
 */
#include "providers/presence_service.h"

#include "core/error_zone.h"
#include "core/errors.h"
#include "core/logging.h"
#include "services/backend_names.h"
#include "supabase/supabase_client.h"

#include <QJsonObject>
#include <QPointer>

namespace quenli::providers {

using services::kId;
using services::kUsers;

namespace {

models::UserStatus statusAfterRestart(const QJsonValue &stored)
{
    const models::UserStatus status = models::userStatusFromStored(stored);
    // A chosen dnd or invisible survives a restart; an old idle or offline does not.
    if (status == models::UserStatus::Idle || status == models::UserStatus::Offline)
        return models::UserStatus::Online;
    return status;
}

} // namespace

PresenceService::PresenceService(supabase::SupabaseClient &client, core::ErrorZone &zone, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_zone(zone)
{
    m_heartbeat.setInterval(m_client.timings().presenceHeartbeat);
    m_idle.setSingleShot(true);
    m_idle.setInterval(m_client.timings().idleAfter);
    // A timer callback cannot await, so the write is detached into the error zone.
    connect(&m_heartbeat, &QTimer::timeout, this, [this] { core::detach(m_zone, upsertSelf()); });
    connect(&m_idle, &QTimer::timeout, this, [this] { goIdle(); });
}

QJsonObject PresenceService::statusRow(models::UserStatus status) const
{
    QJsonObject row;
    row.insert(QLatin1String("status"), models::storedName(status));
    row.insert(QLatin1String("last_seen"), m_client.clock().now().toIso());
    return row;
}

// The arguments are taken by value because the coroutine can outlive the caller's variables.
// Nothing after the await touches a member, so the service may be destroyed while the write is
// under way.
QCoro::Task<> PresenceService::writeRow(QString userId, QJsonObject values, QString failurePrefix)
{
    std::exception_ptr failure;
    try {
        QCoro::Task<QJsonArray> write = m_client.from(kUsers).update(values).eq(kId, userId).execute();
        co_await std::move(write);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        qCDebug(core::lcServices).noquote() << failurePrefix + core::describeException(failure);
}

QCoro::Task<> PresenceService::upsertSelf()
{
    if (!m_trackedUserId)
        co_return;
    const QString userId = *m_trackedUserId;
    // Built before the await, so the row holds the status and time of the call, not of the reply.
    const QJsonObject row = statusRow(currentStatus());
    const QString prefix = QStringLiteral("PresenceService: _upsertSelf failed: ");
    co_await writeRow(userId, row, prefix);
}

QCoro::Task<> PresenceService::track(QString userId)
{
    QPointer<PresenceService> self(this);
    // Must be set before upsertSelf runs below, which writes nothing without a tracked id.
    m_trackedUserId = userId;
    std::optional<models::UserStatus> stored;
    bool readFailed = false;
    try {
        QCoro::Task<std::optional<QJsonObject>> read
            = m_client.from(kUsers).select(QStringLiteral("status")).eq(kId, userId).maybeSingle();
        const std::optional<QJsonObject> row = co_await std::move(read);
        if (row)
            stored = statusAfterRestart(row->value(QLatin1String("status")));
    } catch (...) {
        readFailed = true;
    }
    // The service may be destroyed while the read is waiting, and no member may be touched after
    // that.
    if (!self)
        co_return;
    // A failed read falls back to online, while a successful read that finds no row leaves the
    // current status as it is.
    if (readFailed)
        m_status.set(models::UserStatus::Online);
    else if (stored)
        m_status.set(*stored);
    co_await upsertSelf();
    if (!self)
        co_return;
    startHeartbeat();
    resetIdleTimer();
}

void PresenceService::startHeartbeat()
{
    m_heartbeat.start();
}

void PresenceService::resetIdleTimer()
{
    // Input while online restarts the countdown. Input during an automatic idle also returns to
    // online and writes that at once. With a chosen dnd the timer stays stopped.
    m_idle.stop();
    if (currentStatus() != models::UserStatus::Online && !m_autoIdle)
        return; // a status the user chose is left alone
    if (m_autoIdle) {
        m_autoIdle = false;
        m_status.set(models::UserStatus::Online);
        core::detach(m_zone, upsertSelf());
    }
    m_idle.start();
}

void PresenceService::goIdle()
{
    if (currentStatus() != models::UserStatus::Online)
        return;
    // Marks this idle as made by the timer, so that resetIdleTimer and resume may undo it.
    m_autoIdle = true;
    m_status.set(models::UserStatus::Idle);
    core::detach(m_zone, upsertSelf());
}

QCoro::Task<> PresenceService::setStatus(QString userId, models::UserStatus status)
{
    m_status.set(status);
    // Cleared before resetIdleTimer is called, which would otherwise take its return-from-idle
    // branch and send a second write.
    m_autoIdle = false;
    if (status == models::UserStatus::Online)
        resetIdleTimer();
    else
        m_idle.stop();
    const QJsonObject row = statusRow(status);
    const QString prefix = QStringLiteral("PresenceService: setStatus failed: ");
    co_await writeRow(userId, row, prefix);
}

void PresenceService::stopTimers()
{
    m_heartbeat.stop();
    m_idle.stop();
}

QCoro::Task<> PresenceService::untrack(QString userId)
{
    stopTimers();
    // From here on upsertSelf writes nothing, so it cannot put another status over the offline
    // row. The status held in memory is left unchanged.
    m_trackedUserId.reset();
    const QJsonObject row = statusRow(models::UserStatus::Offline);
    const QString prefix = QStringLiteral("PresenceService: untrack failed: ");
    co_await writeRow(userId, row, prefix);
}

QCoro::Task<> PresenceService::pause()
{
    stopTimers();
    if (!m_trackedUserId)
        co_return;
    // The kept status is published again on resume.
    const models::UserStatus shown = currentStatus() == models::UserStatus::Invisible ? models::UserStatus::Invisible
                                                                                      : models::UserStatus::Offline;
    const QString userId = *m_trackedUserId;
    const QJsonObject row = statusRow(shown);
    const QString prefix = QStringLiteral("PresenceService: pause failed: ");
    co_await writeRow(userId, row, prefix);
}

QCoro::Task<> PresenceService::republish()
{
    if (!m_heartbeat.isActive())
        co_return;
    co_await upsertSelf();
}

QCoro::Task<> PresenceService::resume()
{
    if (!m_trackedUserId)
        co_return;
    QPointer<PresenceService> self(this);
    // Coming back to the foreground ends an automatic idle but not a chosen status. Clearing the
    // flag here also keeps resetIdleTimer below from writing the row again.
    if (m_autoIdle && currentStatus() == models::UserStatus::Idle) {
        m_status.set(models::UserStatus::Online);
        m_autoIdle = false;
    }
    co_await upsertSelf();
    if (!self)
        co_return;
    startHeartbeat();
    resetIdleTimer();
}

void PresenceService::backgroundWithCall()
{
    // The heartbeat is left running, so last_seen stays fresh. The idle countdown starts again
    // only through resetIdleTimer.
    m_idle.stop();
}

QCoro::Task<> PresenceService::setProfilePrivacy(QString userId, QString privacy)
{
    QJsonObject row;
    // The row holds this one column, so the update leaves status and last_seen alone.
    row.insert(QLatin1String("profile_privacy"), privacy);
    const QString prefix = QStringLiteral("PresenceService: setProfilePrivacy failed: ");
    co_await writeRow(userId, row, prefix);
}

void PresenceService::dispose()
{
    // Writes nothing, so the stored row keeps its last status. Use untrack to mark the user
    // offline.
    stopTimers();
}

} // namespace quenli::providers
