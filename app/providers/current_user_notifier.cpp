/*
 * Keeps the published user in step with the authentication events. The first load and each event
 * with a session both end in adopt(), which fills the user cache before it publishes, while an
 * event without a session publishes null directly.
 */
#include "providers/current_user_notifier.h"

#include "core/error_zone.h"
#include "providers/user_cache_notifier.h"
#include "services/auth_service.h"
#include "supabase/supabase_client.h"

#include <QTimer>

namespace quenli::providers {

CurrentUserNotifier::CurrentUserNotifier(services::AuthService &auth, state::Holder<UserCacheNotifier> &userCache,
    state::Cell<bool> &authLoading, core::ErrorZone &zone)
    : m_auth(auth)
    , m_userCache(userCache)
    , m_authLoading(authLoading)
    , m_zone(zone)
{
    // Bound to this notifier: the subscription ends with it.
    m_auth.client().auth().subscribe(
        this, [this](supabase::AuthEvent, const std::optional<supabase::Session> &session) {
            // The subscription ends with the object itself, so an event may still arrive once the
            // notifier is disposed.
            if (isDisposed())
                return;
            if (!session) {
                publish(nullptr);
                return;
            }
            core::detach(m_zone, load());
        });
    core::detach(m_zone, firstLoad());
}

void CurrentUserNotifier::adopt(const std::optional<models::User> &user)
{
    // The cache comes first, so whoever reacts to the published user already finds the same data
    // there. A null user leaves the cache as it is.
    if (user)
        m_userCache.get().updateLocal(user->id, *user);
    publish(user ? std::make_shared<const models::User>(*user) : nullptr);
}

QCoro::Task<> CurrentUserNotifier::load()
{
    // Taken before the suspension: the notifier may be gone when the fetch returns, and adopt()
    // must then not run.
    auto alive = this->alive();
    const std::optional<models::User> user = co_await m_auth.fetchProfile();
    if (alive)
        adopt(user);
}

QCoro::Task<> CurrentUserNotifier::refresh()
{
    co_await load();
}

QCoro::Task<> CurrentUserNotifier::firstLoad()
{
    auto alive = this->alive();
    std::exception_ptr failure;
    if (m_auth.currentAuthUser()) {
        try {
            const std::optional<models::User> user = co_await m_auth.fetchProfile();
            if (alive)
                adopt(user);
        } catch (...) {
            // Held back until the reset of the loading flag is queued, so a failed fetch ends the
            // loading state and still reaches the zone.
            failure = std::current_exception();
        }
    }
    // Never cleared synchronously: the first screen decides after this turn.
    QTimer::singleShot(0, &m_authLoading, [cell = &m_authLoading] { cell->set(false); });
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace quenli::providers
