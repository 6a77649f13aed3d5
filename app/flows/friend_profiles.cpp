#include "flows/friend_profiles.h"

#include "core/error_zone.h"
#include "providers/user_cache_notifier.h"
#include "state/holder.h"

namespace quenli::flows {
namespace {

QCoro::Task<> ask(providers::UserCacheNotifier &cache, QSet<QString> ids, std::shared_ptr<QSet<QString>> asked)
{
    try {
        co_await cache.fetchMany(ids);
    } catch (...) {
        for (const QString &id : std::as_const(ids))
            asked->remove(id);
        throw;
    }
}

} // namespace

FriendProfiles::FriendProfiles(state::Holder<providers::UserCacheNotifier> &cache, core::ErrorZone &zone)
    : m_cache(cache)
    , m_zone(zone)
{
}

QHash<QString, models::User> FriendProfiles::users(const QSet<QString> &ids)
{
    const auto cached = m_cache.read();
    QHash<QString, models::User> found;
    QSet<QString> missing;
    for (const QString &id : ids) {
        if (auto user = cached ? cached->value(id) : std::nullopt)
            found.insert(id, *user);
        else if (!m_asked->contains(id))
            missing.insert(id);
    }
    if (!missing.isEmpty()) {
        m_asked->unite(missing);
        core::detach(m_zone, ask(m_cache.get(), missing, m_asked));
    }
    return found;
}

} // namespace quenli::flows
