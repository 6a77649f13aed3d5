#include "providers/channel_overrides_notifier.h"

#include "core/error_zone.h"
#include "providers/channel_overrides.h"
#include "services/role_service.h"

namespace quenli::providers {

ChannelOverridesNotifier::ChannelOverridesNotifier(
    services::RoleService &service, QString channelId, core::ErrorZone &zone)
    : m_service(service)
    , m_channelId(std::move(channelId))
{
    core::detach(zone, load());
}

QCoro::Task<> ChannelOverridesNotifier::load()
{
    auto alive = this->alive();
    const QList<QJsonObject> rows = co_await m_service.fetchChannelOverrides(m_channelId);
    if (alive)
        publish(overridesFromRows(rows));
}

QCoro::Task<> ChannelOverridesNotifier::setOverride(QString roleId, qint64 allow, qint64 deny)
{
    auto alive = this->alive();
    co_await m_service.setChannelOverride(m_channelId, roleId, allow, deny);
    if (!alive)
        co_return;
    RoleOverrides next = state();
    next.insert(roleId, OverrideEntry { allow, deny });
    publish(std::move(next));
}

QCoro::Task<> ChannelOverridesNotifier::removeOverride(QString roleId)
{
    auto alive = this->alive();
    co_await m_service.removeChannelOverride(m_channelId, roleId);
    if (!alive)
        co_return;
    RoleOverrides next = state();
    next.remove(roleId);
    publish(std::move(next));
}

} // namespace quenli::providers
