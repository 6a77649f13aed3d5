/*
 * Passes activity, pause and resume on to the presence service and mirrors the user's own status
 * into the user cache. Work that waits on the backend is handed to core::detach with the context's
 * zone. Tracking and republishing store the status after the service has finished, while
 * showUnreachable() changes the cache entry alone.
 */
#include "flows/app_presence.h"

#include "core/error_zone.h"
#include "module/backend_session.h"

#include <QPointer>

namespace quenli::flows {

AppPresence::AppPresence(FlowContext context, const core::Clock &clock, QObject *parent)
    : QObject(parent)
    , m_context(std::move(context))
    , m_clock(clock)
{
}

void AppPresence::track(const QString &ownId)
{
    core::detach(m_context.zone, trackThenStore(ownId));
}

// ownId is taken by value because the coroutine can outlive the caller's string. If track()
// throws, the status isn't stored.
QCoro::Task<> AppPresence::trackThenStore(QString ownId)
{
    QPointer<AppPresence> guard(this);
    co_await m_context.backend.presence().presenceServiceProvider.get().track(ownId);
    // This object may be deleted during the wait. The guard is then null, and touching a member
    // would be invalid.
    if (guard)
        storeOwnPresence();
}

void AppPresence::updateOwnEntry(const std::function<models::User(const models::User &)> &change)
{
    auto &backend = m_context.backend;
    const auto &current = backend.auth().currentUserProvider.read();
    if (!current)
        return;
    auto &cache = backend.auth().userCacheProvider.get();
    // The cached entry is preferred over the signed-in user's record, so earlier local changes to
    // it survive; the record stands in when the cache has no entry.
    const models::User user = cache.state()->value(current->id).value_or(*current);
    cache.updateLocal(current->id, change(user));
}

void AppPresence::storeOwnPresence()
{
    const auto status = m_context.backend.presence().presenceServiceProvider.get().currentStatus();
    // The status is written together with the current time, which comes from the clock given at
    // construction.
    updateOwnEntry([&](const models::User &user) { return user.copyWith(status, m_clock.now()); });
}

void AppPresence::showUnreachable()
{
    updateOwnEntry([](const models::User &user) { return user.copyWith(models::UserStatus::Offline); });
}

void AppPresence::reachedAgain()
{
    core::detach(m_context.zone, republishThenStore());
}

QCoro::Task<> AppPresence::republishThenStore()
{
    QPointer<AppPresence> guard(this);
    co_await m_context.backend.presence().presenceServiceProvider.get().republish();
    if (guard)
        storeOwnPresence();
}

void AppPresence::userActivity()
{
    m_context.backend.presence().presenceServiceProvider.get().resetIdleTimer();
}

void AppPresence::pause()
{
    core::detach(m_context.zone, m_context.backend.presence().presenceServiceProvider.get().pause());
}

void AppPresence::background(bool inCall)
{
    // A call keeps the user present in the background.
    if (inCall)
        m_context.backend.presence().presenceServiceProvider.get().backgroundWithCall();
    else
        pause();
}

void AppPresence::resume()
{
    core::detach(m_context.zone, m_context.backend.presence().presenceServiceProvider.get().resume());
}

void AppPresence::refreshStatuses()
{
    const auto own = m_context.ownId();
    // Without an own id the refresh still runs, with an empty string in its place.
    core::detach(
        m_context.zone, m_context.backend.auth().userCacheProvider.get().refreshStatuses(own.value_or(QString())));
}

} // namespace quenli::flows
