/*
 * Holds the signed-in user's server list and the operations on it. Creating, renaming and deleting
 * wait for the backend before the list changes, while reordering publishes first. The update
 * functions at the end edit only the held rows and send nothing. Edits work on a copy of the state
 * and publish it whole.
 */
#include "providers/servers_notifier.h"

#include "core/error_zone.h"
#include "core/errors.h"
#include "services/server_service.h"

#include <algorithm>

namespace quenli::providers {

ServersNotifier::ServersNotifier(services::ServerService &service, std::optional<QString> userId, core::ErrorZone &zone)
    : m_service(service)
    , m_userId(std::move(userId))
{
    // Without a user the list stays empty and refresh() does nothing.
    if (m_userId)
        core::detach(zone, load(*m_userId));
}

QCoro::Task<> ServersNotifier::load(QString userId)
{
    auto alive = this->alive();
    QList<models::Server> servers = co_await m_service.fetchServersOrdered(userId);
    if (alive)
        publish(std::move(servers));
}

QCoro::Task<> ServersNotifier::refresh()
{
    if (m_userId)
        co_await load(*m_userId);
}

QCoro::Task<models::Server> ServersNotifier::create(QString name)
{
    if (!m_userId)
        throw core::PlainError(QStringLiteral("Not authenticated"));
    const QString userId = *m_userId;
    auto alive = this->alive();
    services::ServerService &service = m_service;
    models::Server server = co_await service.createServer(name, userId);
    // The server exists by now, so it is returned even if this notifier was disposed; only the
    // reload is skipped.
    if (alive)
        co_await load(userId);
    co_return server;
}

QCoro::Task<> ServersNotifier::rename(QString serverId, QString name)
{
    auto alive = this->alive();
    co_await m_service.renameServer(serverId, name);
    if (alive)
        patch(serverId, [&name](models::Server &server) { server.name = name; });
}

QCoro::Task<> ServersNotifier::remove(QString serverId)
{
    // Called before the request goes out, so that what it notes is in place by the time the
    // deletion takes effect.
    expectDeparture(serverId);
    auto alive = this->alive();
    co_await m_service.deleteServer(serverId);
    if (!alive)
        co_return;
    QList<models::Server> next = state();
    next.removeIf([&serverId](const models::Server &server) { return server.id == serverId; });
    publish(std::move(next));
}

QCoro::Task<> ServersNotifier::reorder(int from, int to)
{
    // Equal positions return before the range check, so they never throw.
    if (from == to)
        co_return;
    QList<models::Server> next = state();
    if (from < 0 || from >= next.size() || to < 0 || to >= next.size())
        throw core::PlainError(QStringLiteral("Server position out of range"));
    // The target index counts in the list after the removal: moving 0 to 2 in [a, b, c, d] gives
    // [b, c, a, d].
    next.insert(to, next.takeAt(from));
    // The ids are gathered before next is moved into publish(), as the request needs them
    // afterwards.
    QStringList ids;
    for (const models::Server &server : std::as_const(next))
        ids.append(server.id);
    // Shown before the backend has answered. If the request fails, the error reaches the caller
    // and the new order stays in the list.
    publish(std::move(next));
    if (m_userId)
        co_await m_service.updateServerOrder(*m_userId, ids);
}

// Runs the change at once on each matching row, so callers may capture their arguments by
// reference. An unknown id changes no row, but the list is still published.
template <class F> void ServersNotifier::patch(const QString &serverId, F &&change)
{
    QList<models::Server> next = state();
    for (models::Server &server : next) {
        if (server.id == serverId)
            change(server);
    }
    publish(std::move(next));
}

// An empty optional removes the icon path from the row.
void ServersNotifier::updateIconUrl(const QString &serverId, std::optional<QString> path)
{
    patch(serverId, [&path](models::Server &server) { server.iconUrl = path; });
}

// The selected server is derived from this list, so the sorted channels follow the new order
// without the channels being fetched again.
void ServersNotifier::updateChannelOrder(const QString &serverId, QStringList channelIds)
{
    patch(serverId, [&channelIds](models::Server &server) { server.channelOrder = channelIds; });
}

void ServersNotifier::updateCategoryOrder(const QString &serverId, QStringList categoryIds)
{
    patch(serverId, [&categoryIds](models::Server &server) { server.categoryOrder = categoryIds; });
}

} // namespace quenli::providers
