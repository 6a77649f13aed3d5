#include "providers/server_channel_overrides_notifier.h"

#include "core/error_zone.h"
#include "providers/channel_overrides.h"
#include "services/role_service.h"

namespace quenli::providers {

ServerChannelOverridesNotifier::ServerChannelOverridesNotifier(
    services::RoleService &service, std::optional<QString> serverId, QStringList channelIds, core::ErrorZone &zone)
    : m_service(service)
    , m_serverId(std::move(serverId))
    , m_channelIds(std::move(channelIds))
{
    if (m_serverId)
        core::detach(zone, load());
}

QCoro::Task<> ServerChannelOverridesNotifier::load()
{
    auto alive = this->alive();
    services::RoleService &service = m_service;
    const QStringList channelIds = m_channelIds;
    ServerOverrides result;
    for (const QString &channelId : channelIds) {
        const QList<QJsonObject> rows = co_await service.fetchChannelOverrides(channelId);
        if (!alive)
            co_return;
        if (!rows.isEmpty())
            result.insert(channelId, overridesFromRows(rows));
    }
    publish(std::move(result));
}

QCoro::Task<> ServerChannelOverridesNotifier::refresh()
{
    if (m_serverId)
        co_await load();
}

} // namespace quenli::providers
