#pragma once

#include "models/channel.h"
#include "models/permission.h"
#include "models/role.h"
#include "providers/current_user_notifier.h"
#include "providers/permission_resolution.h"
#include "providers/role_providers.h"
#include "providers/server_providers.h"
#include "state/derived.h"
#include "state/family.h"
#include "state/holder.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>
#include <tuple>

namespace quenli::providers {

/// A channel permission question: may the signed-in user do `perm` in `channelId`?
struct ChannelPermissionKey {
    QString channelId;
    models::Permission::Value perm;

    bool operator<(const ChannelPermissionKey &other) const
    {
        return std::tie(channelId, perm) < std::tie(other.channelId, other.perm);
    }
    bool operator==(const ChannelPermissionKey &) const = default;
};

/// What the signed-in user may do in the selected server, and the rank and
/// colour of members: derived values recomputed whenever a holder they rest
/// on publishes, published only when they change. Keyed values are families
/// whose entries are kept for the run.
class PermissionProviders {
public:
    PermissionProviders(
        state::Holder<CurrentUserNotifier> &currentUser, ServerProviders &servers, RoleProviders &roles);
    PermissionProviders(const PermissionProviders &) = delete;
    PermissionProviders &operator=(const PermissionProviders &) = delete;

    /// Keyed by users.id: the server-level mask.
    state::Family<QString, state::Derived<qint64>> effectivePermissionsProvider;
    /// The signed-in user, server level.
    state::Family<models::Permission::Value, state::Derived<bool>> hasPermissionProvider;
    state::Family<ChannelPermissionKey, state::Derived<bool>> hasChannelPermissionProvider;
    /// Keyed by channel id: the signed-in user's mask there (0 while nobody is).
    state::Family<QString, state::Derived<qint64>> channelMaskProvider;
    /// The sorted channels the signed-in user may see.
    state::Derived<QList<models::Channel>> visibleChannelsProvider;
    /// As visibleChannelsProvider, with these overrides instead of the held ones.
    QList<models::Channel> visibleChannelsWith(const ServerOverrides &overrides);
    /// Keyed by users.id.
    state::Family<QString, state::Derived<int>> highestRolePositionProvider;
    /// Keyed by member id: the member's roles, highest first.
    state::Family<QString, state::Derived<QList<models::Role>>> memberAssignedRolesProvider;
    /// Keyed by member id: the role that gives the member's colour.
    state::Family<QString, state::Derived<std::optional<models::Role>>> memberDisplayColorProvider;
    /// Keyed by users.id.
    state::Family<QString, state::Derived<std::optional<QColor>>> userRoleColorProvider;

private:
    PermissionInputs inputs();
    std::optional<QString> signedInUserId();
    /// A derived value over the permission inputs (and the signed-in user).
    template <class T, class F> std::unique_ptr<state::Derived<T>> derived(F &&compute);

    state::Holder<CurrentUserNotifier> &m_currentUser;
    ServerProviders &m_servers;
    RoleProviders &m_roles;
};

} // namespace quenli::providers
