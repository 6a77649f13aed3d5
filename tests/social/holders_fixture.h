#pragma once

#include "core/error_zone.h"
#include "providers/auth_providers.h"
#include "providers/social_providers.h"
#include "supabase/auth_client.h"
#include "supabase/supabase_client.h"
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
        // A session at start is fetched twice: by the first load and for the
        // replayed sign-in event. Each publication rebuilds the per-user holders.
        , m_startLoads(client.auth().user() ? 2 : 0)
    {
        auth.currentUserProvider.read();
    }

    /// Waits until the signed-in user's record names `userId` (none: signed
    /// out) and the start-up loads have all published.
    bool waitForUser(const std::optional<QString> &userId)
    {
        return waitUntil([&] {
            const auto &user = auth.currentUserProvider.read();
            const bool named = userId ? user && user->id == *userId : !user;
            return named && auth.currentUserProvider.revision() >= m_startLoads;
        });
    }

    QList<std::exception_ptr> errors;
    core::ErrorZone zone;
    providers::AuthProviders auth;
    providers::SocialProviders social;

private:
    quint64 m_startLoads;
};

} // namespace quenli::testing
