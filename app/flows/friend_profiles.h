#pragma once

#include "models/user.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <memory>

namespace quenli::core {
class ErrorZone;
}

namespace quenli::state {
template <class N> class Holder;
}

namespace quenli::providers {
class UserCacheNotifier;
}

namespace quenli::flows {

/// The profiles of the users a friends list shows, from the user cache.
/// Ids not cached are asked for after every build. An id whose answer came
/// without a row is not asked again by this list: the cache publishes that
/// answer, which rebuilds the list, which would ask again without end. An
/// id whose request failed published nothing and is asked again.
class FriendProfiles {
public:
    FriendProfiles(state::Holder<providers::UserCacheNotifier> &cache, core::ErrorZone &zone);

    /// The cached users among `ids`; the others are asked for.
    QHash<QString, models::User> users(const QSet<QString> &ids);

private:
    state::Holder<providers::UserCacheNotifier> &m_cache;
    core::ErrorZone &m_zone;
    /// Shared with the requests in flight, which may end after the list.
    std::shared_ptr<QSet<QString>> m_asked = std::make_shared<QSet<QString>>();
};

} // namespace quenli::flows
