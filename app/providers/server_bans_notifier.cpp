/*
 * Keeps the selected server's ban list in step with the backend. Each operation awaits the service
 * first and touches the list only while the notifier is still alive, so a failed request leaves
 * the list as it was.
 */
#include "providers/server_bans_notifier.h"

#include "services/role_service.h"

namespace quenli::providers {

ServerBansNotifier::ServerBansNotifier(services::RoleService &service, std::optional<QString> serverId)
    : m_service(service)
    , m_serverId(std::move(serverId))
{
}

QCoro::Task<> ServerBansNotifier::load()
{
    if (!m_serverId)
        co_return;
    // Taken before the await, since a new selection can dispose this notifier while the request
    // runs.
    auto alive = this->alive();
    QList<QJsonObject> rows = co_await m_service.fetchBans(*m_serverId);
    if (alive)
        publish(std::move(rows));
}

QCoro::Task<> ServerBansNotifier::ban(QString bannedBy, std::optional<QString> reason, QString userId)
{
    if (!m_serverId)
        co_return;
    auto alive = this->alive();
    co_await m_service.banMember(*m_serverId, userId, bannedBy, reason);
    // Reloads instead of adding a row, because the joined user and banner data come only from the
    // backend.
    if (alive)
        co_await load();
}

QCoro::Task<> ServerBansNotifier::unban(QString userId)
{
    if (!m_serverId)
        co_return;
    auto alive = this->alive();
    co_await m_service.unbanMember(*m_serverId, userId);
    if (!alive)
        co_return;
    // Read after the await, so changes published meanwhile are kept.
    QList<QJsonObject> next = state();
    next.removeIf(
        [&userId](const QJsonObject &row) { return row.value(QLatin1String("user_id")).toString() == userId; });
    publish(std::move(next));
}

} // namespace quenli::providers
