#include "providers/auth_providers.h"

namespace quenli::providers {

AuthProviders::AuthProviders(supabase::SupabaseClient &client, core::ErrorZone &zone)
    : authServiceProvider([&client] { return std::make_unique<services::AuthService>(client); })
    , storageServiceProvider([&client] { return std::make_unique<services::StorageService>(client); })
    , userCacheProvider([&client] { return std::make_unique<UserCacheNotifier>(client); })
    , currentUserProvider([this, &zone] {
        return std::make_unique<CurrentUserNotifier>(
            authServiceProvider.get(), userCacheProvider, authLoadingStateProvider, zone);
    })
    , authLoadingProvider({ &authLoadingStateProvider }, [this] { return authLoadingStateProvider.read(); })
    , isAuthenticatedProvider({ &currentUserProvider }, [this] { return currentUserProvider.read() != nullptr; })
{
}

} // namespace quenli::providers
