#pragma once

#include "models/user.h"
#include "state/cell.h"
#include "state/holder.h"
#include "state/notifier.h"

#include <QCoroTask>

#include <memory>

namespace quenli::core {
class ErrorZone;
}

namespace quenli::services {
class AuthService;
}

namespace quenli::providers {

class UserCacheNotifier;

/// The signed-in user's profile, or null. Follows the authentication stream:
/// every event with a session publishes a freshly fetched user (a new object
/// even when nothing changed), an event without one publishes null.
class CurrentUserNotifier : public state::Notifier<std::shared_ptr<const models::User>> {
public:
    /// Subscribes at once and starts the first load; `authLoading` is set to
    /// false in a queued task once that load has ended, however it ended.
    CurrentUserNotifier(services::AuthService &auth, state::Holder<UserCacheNotifier> &userCache,
        state::Cell<bool> &authLoading, core::ErrorZone &zone);

    /// Fetches the profile again; failures reach the caller.
    [[nodiscard]] QCoro::Task<> refresh();

private:
    [[nodiscard]] QCoro::Task<> firstLoad();
    [[nodiscard]] QCoro::Task<> load();
    void adopt(const std::optional<models::User> &user);

    services::AuthService &m_auth;
    state::Holder<UserCacheNotifier> &m_userCache;
    state::Cell<bool> &m_authLoading;
    core::ErrorZone &m_zone;
};

} // namespace quenli::providers
