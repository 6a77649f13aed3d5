/*
 * Manages the roles of one server, whose ranking is stored apart from the roles, as a list of ids
 * in the server row. Loading therefore combines the fetched roles with the order from the server
 * list, and operations that change the order also refresh that list. Work that has to finish after
 * a new selection runs on local references, and only the publishing depends on the notifier being
 * alive.
 */
#include "providers/server_roles_notifier.h"

#include "core/error_zone.h"
#include "core/errors.h"
#include "services/order_index.h"

#include <algorithm>

namespace quenli::providers {

QList<models::Role> rolesByRank(QList<models::Role> roles, const QStringList &roleOrder)
{
    // A higher index means a higher rank. With the order [d, a, b] and an unlisted x, the result
    // is x, b, a, d. The sort is stable, so several unlisted roles keep their incoming order.
    std::stable_sort(roles.begin(), roles.end(), [&roleOrder](const models::Role &a, const models::Role &b) {
        return services::orderIndex(roleOrder, a.id) > services::orderIndex(roleOrder, b.id);
    });
    return roles;
}

ServerRolesNotifier::ServerRolesNotifier(services::RoleService &service, std::optional<QString> serverId,
    SelectedServerRow serverRow, state::Holder<ServersNotifier> &servers, core::ErrorZone &zone)
    : m_service(service)
    , m_serverRow(serverRow)
    , m_servers(servers)
    , m_serverId(std::move(serverId))
{
    if (m_serverId)
        core::detach(zone, load(*m_serverId));
}

// Throws where a missing server cannot be passed over silently; inside a coroutine the error
// reaches whoever awaits the task.
QString ServerRolesNotifier::requireServer() const
{
    if (!m_serverId)
        throw core::PlainError(QStringLiteral("No server selected"));
    return *m_serverId;
}

QCoro::Task<> ServerRolesNotifier::load(QString serverId)
{
    auto alive = this->alive();
    const QList<models::Role> roles = co_await m_service.fetchRoles(serverId);
    if (!alive)
        co_return;
    // Looked up after the await to use the newest order. If the list lacks the server, the order
    // is empty, all roles tie and they stay as fetched.
    const std::optional<models::Server> server = m_serverRow.listed(serverId);
    publish(rolesByRank(roles, server ? server->roleOrder : QStringList()));
}

QCoro::Task<> ServerRolesNotifier::refresh()
{
    if (m_serverId)
        co_await load(*m_serverId);
}

QCoro::Task<models::Role> ServerRolesNotifier::create(QString name, qint64 permissions)
{
    const QString serverId = requireServer();
    auto alive = this->alive();
    // Everything needed after the first await is copied into locals, because the order must still
    // be stored when the notifier is disposed in between; otherwise the new role would stay
    // unlisted and rank highest.
    services::RoleService &service = m_service;
    state::Holder<ServersNotifier> &servers = m_servers;
    const SelectedServerRow serverRow = m_serverRow;

    const models::Role role = co_await service.createRole(name, serverId, permissions);
    const std::optional<models::Server> server = co_await serverRow.current(serverId);
    QStringList order = server ? server->roleOrder : QStringList();
    // Index 0 belongs to the default role. [d, a] becomes [d, new, a], which puts the new role
    // just above d.
    if (order.size() <= 1)
        order.append(role.id);
    else
        order.insert(1, role.id);
    co_await service.updateRoleOrder(serverId, order);
    // Must come before load(), which sorts by the order held in the server list.
    co_await servers.get().refresh();
    if (alive)
        co_await load(serverId);
    co_return role;
}

QCoro::Task<> ServerRolesNotifier::update(
    QString roleId, std::optional<QString> name, services::ColorUpdate color, std::optional<qint64> permissions)
{
    auto alive = this->alive();
    co_await m_service.updateRole(roleId, name, color, permissions);
    if (!alive)
        co_return;
    // The order is untouched here, so the roles keep their places and need no new sort.
    QList<models::Role> next = state();
    for (models::Role &role : next) {
        if (role.id != roleId)
            continue;
        if (name)
            role.name = *name;
        if (permissions)
            role.permissions = *permissions;
        // A third kind of update, neither Set nor Clear, leaves the colour as it is.
        if (color.kind == services::ColorUpdate::Kind::Set)
            role.color = color.color;
        else if (color.kind == services::ColorUpdate::Kind::Clear)
            role.color.reset();
    }
    publish(std::move(next));
}

QCoro::Task<> ServerRolesNotifier::remove(QString roleId)
{
    auto alive = this->alive();
    state::Holder<ServersNotifier> &servers = m_servers;
    co_await m_service.deleteRole(roleId);
    if (alive) {
        QList<models::Role> next = state();
        next.removeIf([&roleId](const models::Role &role) { return role.id == roleId; });
        publish(std::move(next));
    }
    // Runs even when this notifier is gone, as the server list outlives a selection. get() is
    // called only now, so it reaches the list notifier current at this point.
    co_await servers.get().refresh();
}

QCoro::Task<> ServerRolesNotifier::reorder(QList<models::Role> roles)
{
    const QString serverId = requireServer();
    const models::Role *defaultRole = nullptr;
    for (const models::Role &role : state()) {
        if (role.isDefault) {
            defaultRole = &role;
            break;
        }
    }
    // Builds the order from the bottom up. With default role d and the argument [a, b], the stored
    // order is [d, a, b] and the published list is b, a, d.
    QStringList order;
    if (defaultRole) {
        order.append(defaultRole->id);
        roles.append(*defaultRole);
    }
    for (const models::Role &role : std::as_const(roles)) {
        // The default role was put at index 0 above, so it is skipped here to keep its id from
        // appearing twice.
        if (!role.isDefault)
            order.append(role.id);
    }
    publish(rolesByRank(roles, order));
    services::RoleService &service = m_service;
    state::Holder<ServersNotifier> &servers = m_servers;
    co_await service.updateRoleOrder(serverId, order);
    co_await servers.get().refresh();
}

} // namespace quenli::providers
