#pragma once

#include "models/user.h"
#include "providers/current_user_notifier.h"
#include "providers/user_cache_notifier.h"
#include "services/auth_service.h"
#include "services/storage_service.h"
#include "state/cell.h"
#include "state/derived.h"
#include "state/holder.h"
#include "state/service.h"

namespace quenli::core {
class ErrorZone;
}

namespace quenli::supabase {
class SupabaseClient;
}

namespace quenli::providers {

/// The holders of the signed-in user, kept for the whole run. Each is built
/// on first use (the router reads `authLoadingProvider` and
/// `isAuthenticatedProvider` at start-up).
class AuthProviders {
public:
    AuthProviders(supabase::SupabaseClient &client, core::ErrorZone &zone);

    state::Service<services::AuthService> authServiceProvider;
    state::Service<services::StorageService> storageServiceProvider;
    state::Holder<UserCacheNotifier> userCacheProvider;
    /// True until the first profile load at start-up has ended.
    state::Cell<bool> authLoadingStateProvider { true };
    state::Holder<CurrentUserNotifier> currentUserProvider;
    state::Derived<bool> authLoadingProvider;
    /// Publishes only when it flips, so a token refresh keeps the main screen.
    state::Derived<bool> isAuthenticatedProvider;
};

} // namespace quenli::providers
