#include "flows/dashboard_persistence.h"

namespace quenli::flows {

ServerChannelMap ServerChannelMap::fromItems(const QStringList &items)
{
    ServerChannelMap map;
    for (const QString &item : items) {
        const QStringList parts = item.split(QLatin1Char('='));
        if (parts.size() == 2)
            map.set(parts.at(0), parts.at(1));
    }
    return map;
}

QStringList ServerChannelMap::toItems() const
{
    QStringList items;
    items.reserve(m_order.size());
    for (const QString &serverId : m_order)
        items.append(serverId + QLatin1Char('=') + m_channels.value(serverId));
    return items;
}

void ServerChannelMap::set(const QString &serverId, const QString &channelId)
{
    if (!m_channels.contains(serverId))
        m_order.append(serverId);
    m_channels.insert(serverId, channelId);
}

} // namespace quenli::flows
