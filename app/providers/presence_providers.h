#pragma once

#include "models/user.h"
#include "providers/presence_service.h"
#include "state/derived.h"
#include "state/service.h"

#include <QHash>
#include <QSet>

namespace quenli::core {
class ErrorZone;
}

namespace quenli::supabase {
class SupabaseClient;
}

namespace quenli::providers {

class AuthProviders;
class UserMap;

/// The users counted as present in `users`: online, idle or dnd, seen
/// strictly after `now` minus `window`.
QHash<QString, models::User> presentUsers(const UserMap &users, core::UtcTime now, std::chrono::milliseconds window);

/// The presence writer and the holders that read presence from the user cache.
class PresenceProviders {
public:
    PresenceProviders(AuthProviders &auth, supabase::SupabaseClient &client, core::ErrorZone &zone);
    ~PresenceProviders();

    state::Service<providers::PresenceService> presenceServiceProvider;
    /// Recomputed when the user cache publishes; time passing alone removes nobody.
    state::Derived<QHash<QString, models::User>> presenceMapProvider;
    /// The ids of presenceMapProvider (built before it).
    state::Derived<QSet<QString>> onlineUsersProvider;
    state::Derived<models::UserStatus> myStatusProvider;
};

} // namespace quenli::providers
