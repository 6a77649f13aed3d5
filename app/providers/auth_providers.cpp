/*
 * Wires the sign-in holders together: the factories capture the addresses of the client and the
 * zone, so both must outlive this object.
 */
#include "providers/auth_providers.h"

namespace quenli::providers {

AuthProviders::AuthProviders(supabase::SupabaseClient &client, core::ErrorZone &zone)
    : authServiceProvider([c = &client] { return std::make_unique<services::AuthService>(*c); })
    , storageServiceProvider([c = &client] { return std::make_unique<services::StorageService>(*c); })
    , userCacheProvider([c = &client] { return std::make_unique<UserCacheNotifier>(*c); })
    , currentUserProvider([this, z = &zone] {
        // Uses members declared before currentUserProvider; they are therefore destroyed after it,
        // an order to keep when moving fields.
        return std::make_unique<CurrentUserNotifier>(
            authServiceProvider.get(), userCacheProvider, authLoadingStateProvider, *z);
    })
    , authLoadingProvider({ &authLoadingStateProvider }, [this] { return authLoadingStateProvider.read(); })
    , isAuthenticatedProvider({ &currentUserProvider }, [this] { return currentUserProvider.read() != nullptr; })
{
}

} // namespace quenli::providers
