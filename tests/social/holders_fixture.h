#pragma once

#include "core/error_zone.h"
#include "providers/auth_providers.h"
#include "providers/social_providers.h"
#include "support/coro_test.h"

#include <QList>

#include <exception>
#include <optional>

namespace quenli::testing {

/// The signed-in user's holders on one client, with the failures that
/// reached the error zone.
struct Holders {
    explicit Holders(supabase::SupabaseClient &client)
        : zone([this](std::exception_ptr error) { errors.append(error); })
        , auth(client, zone)
        , social(client, zone, auth)
    {
    }

    /// Waits until the signed-in user's record names `userId` (none: signed out).
    bool waitForUser(const std::optional<QString> &userId)
    {
        return waitUntil([&] {
            const auto &user = auth.currentUserProvider.read();
            return userId ? user && user->id == *userId : !user;
        });
    }

    QList<std::exception_ptr> errors;
    core::ErrorZone zone;
    providers::AuthProviders auth;
    providers::SocialProviders social;
};

} // namespace quenli::testing
