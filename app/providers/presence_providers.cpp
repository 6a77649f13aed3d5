/*
 * Derives presence from the user cache and sets up the service that writes the signed-in user's
 * own. A cache publish recomputes the map of present users, and the id set follows from that map.
 * The user's own status also depends on the signed-in user and on the service's status cell. The
 * clock is read only during a recompute.
 */
#include "providers/presence_providers.h"

#include "providers/auth_providers.h"
#include "providers/user_map.h"
#include "supabase/supabase_client.h"

namespace quenli::providers {

QHash<QString, models::User> presentUsers(const UserMap &users, core::UtcTime now, std::chrono::milliseconds window)
{
    const auto windowUs = std::chrono::duration_cast<std::chrono::microseconds>(window).count();
    // With a window of 60 seconds the cut-off is now minus 60,000,000 microseconds. A user last
    // seen exactly then is left out.
    const core::UtcTime cutOff = core::UtcTime::fromMicroseconds(now.microseconds() - windowUs);
    QHash<QString, models::User> present;
    for (const QString &id : users.ids()) {
        // The dereference is valid because the id comes from this same map.
        const models::User user = *users.value(id);
        const bool shown = user.status == models::UserStatus::Online || user.status == models::UserStatus::Idle
            || user.status == models::UserStatus::Dnd;
        if (shown && user.lastSeen > cutOff)
            present.insert(id, user);
    }
    return present;
}

PresenceProviders::PresenceProviders(AuthProviders &auth, supabase::SupabaseClient &client, core::ErrorZone &zone)
    : presenceServiceProvider([c = &client, z = &zone] { return std::make_unique<providers::PresenceService>(*c, *z); })
    , presenceMapProvider({ &auth.userCacheProvider },
          [&auth, c = &client] {
              return presentUsers(*auth.userCacheProvider.read(), c->clock().now(), c->timings().onlineWindow);
          })
    , onlineUsersProvider({ &presenceMapProvider },
          [this] {
              const QHash<QString, models::User> present = presenceMapProvider.read();
              // Both iterators must come from one hash, hence the local copy above.
              return QSet<QString>(present.keyBegin(), present.keyEnd());
          })
    , myStatusProvider(
          { &presenceServiceProvider.get().currentStatusCell(), &auth.currentUserProvider, &auth.userCacheProvider },
          [this, &auth] {
              const auto &me = auth.currentUserProvider.read();
              if (!me)
                  return models::UserStatus::Offline;
              // The cached row wins over the service's own status, which is used only while the
              // cache has no entry for the user.
              if (const auto cached = auth.userCacheProvider.read()->value(me->id))
                  return cached->status;
              return presenceServiceProvider.get().currentStatus();
          })
{
}

PresenceProviders::~PresenceProviders()
{
    // Runs before the members are destroyed, so the service still exists when its timers are
    // stopped.
    presenceServiceProvider.get().dispose();
}

} // namespace quenli::providers
