/*
 * Turns the signed-in user, the selected server, its roles, members and channel overrides into
 * permission answers that follow their sources. Each provider wraps a calculation in a derived
 * node; inputs() and signedInUserId() read the current values when the calculation runs. The rules
 * themselves are in free functions that take those inputs, so this code only decides what they
 * depend on and what a signed-out user gets.
 */
#include "providers/permission_providers.h"

namespace quenli::providers {

// The list names the five nodes inputs() reads and the one signedInUserId() reads. A calculation
// that reads a further node needs that node as a dependency too, or a change there would not be
// tracked.
template <class T, class F> std::unique_ptr<state::Derived<T>> PermissionProviders::derived(F &&compute)
{
    return std::make_unique<state::Derived<T>>(
        std::initializer_list<state::Node *> { &m_currentUser, &m_servers.selectedServerProvider,
            &m_roles.serverRolesProvider, &m_roles.memberRolesMapProvider, &m_servers.serverMembersProvider,
            &m_roles.serverChannelOverridesProvider },
        std::function<T()>(std::forward<F>(compute)));
}

// visibleChannelsProvider lists its own dependencies because it also reads the sorted channels,
// which derived() leaves out. That list is built during construction, so it uses the parameters
// and does not rely on the reference members being bound.
PermissionProviders::PermissionProviders(
    state::Holder<CurrentUserNotifier> &currentUser, ServerProviders &servers, RoleProviders &roles)
    : effectivePermissionsProvider([this](const QString &userId) {
        // The id is captured by value, since the calculation runs again long after the reference
        // passed to the factory has ended.
        return derived<qint64>([this, userId] { return effectivePermissions(inputs(), userId); });
    })
    , hasPermissionProvider([this](models::Permission::Value perm) {
        return derived<bool>([this, perm] {
            // Signed out, the answer is false and no permissions are computed.
            const std::optional<QString> me = signedInUserId();
            return me && models::Permission(perm).isSet(effectivePermissions(inputs(), *me));
        });
    })
    , hasChannelPermissionProvider([this](const ChannelPermissionKey &key) {
        return derived<bool>(
            [this, key] { return hasChannelPermission(inputs(), signedInUserId(), key.channelId, key.perm); });
    })
    , channelMaskProvider([this](const QString &channelId) {
        // Signed out, the mask is 0, so no permission bit is set.
        return derived<qint64>([this, channelId] {
            const std::optional<QString> me = signedInUserId();
            return me ? channelMaskOf(inputs(), *me, channelId) : 0;
        });
    })
    , visibleChannelsProvider(
          { &currentUser, &servers.sortedChannelsProvider, &servers.selectedServerProvider, &roles.serverRolesProvider,
              &roles.memberRolesMapProvider, &servers.serverMembersProvider, &roles.serverChannelOverridesProvider },
          [this] { return visibleChannels(inputs(), signedInUserId(), m_servers.sortedChannelsProvider.read()); })
    , highestRolePositionProvider([this](const QString &userId) {
        return derived<int>([this, userId] { return highestRolePosition(inputs(), userId); });
    })
    , memberAssignedRolesProvider([this](const QString &memberId) {
        return derived<QList<models::Role>>([this, memberId] { return memberAssignedRoles(inputs(), memberId); });
    })
    , memberDisplayColorProvider([this](const QString &memberId) {
        // The value is a role or none, not a colour; userRoleColorProvider is the one that yields
        // a QColor.
        return derived<std::optional<models::Role>>(
            [this, memberId] { return memberDisplayColor(memberAssignedRoles(inputs(), memberId)); });
    })
    , userRoleColorProvider([this](const QString &userId) {
        return derived<std::optional<QColor>>([this, userId] { return userRoleColor(inputs(), userId); });
    })
    , m_currentUser(currentUser)
    , m_servers(servers)
    , m_roles(roles)
{
}

std::optional<QString> PermissionProviders::signedInUserId()
{
    const auto &user = m_currentUser.read();
    return user ? std::optional<QString>(user->id) : std::nullopt;
}

// Answers which channels the signed-in user would see under the given overrides. Nothing is
// published or stored, so the held overrides and visibleChannelsProvider stay as they are.
QList<models::Channel> PermissionProviders::visibleChannelsWith(const ServerOverrides &overrides)
{
    const PermissionInputs held = inputs();
    // All inputs but the overrides are the current ones, so the result differs from
    // visibleChannelsProvider only through the overrides.
    const PermissionInputs in { held.server, held.roles, held.memberRoles, held.members, overrides };
    return visibleChannels(in, signedInUserId(), m_servers.sortedChannelsProvider.read());
}

// The order follows the fields of PermissionInputs: server, roles, member roles, members,
// overrides. A new read here also belongs in the dependency lists of derived() and
// visibleChannelsProvider.
PermissionInputs PermissionProviders::inputs()
{
    return PermissionInputs { m_servers.selectedServerProvider.read(), m_roles.serverRolesProvider.read(),
        m_roles.memberRolesMapProvider.read(), m_servers.serverMembersProvider.read(),
        m_roles.serverChannelOverridesProvider.read() };
}

} // namespace quenli::providers
