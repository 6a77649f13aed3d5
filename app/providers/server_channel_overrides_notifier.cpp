/*
 * Collects channel overrides into one map, with one request per channel. The constructor starts a
 * detached pass whose result is only published, while refresh() runs a pass whose map also goes
 * back to its caller. That difference decides what happens on disposal: the first pass stops
 * early, the second runs to its end.
 */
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

namespace {

// Reads only what it was handed, so a pass can end after its notifier went.
QCoro::Task<ServerOverrides> readOverrides(services::RoleService &service, QStringList channelIds)
{
    // Channels without rows get no entry, so a missing key means no overrides: with two rows for
    // channel A and none for B, the map holds only A.
    ServerOverrides result;
    for (const QString &channelId : channelIds) {
        const QList<QJsonObject> rows = co_await service.fetchChannelOverrides(channelId);
        if (!rows.isEmpty())
            result.insert(channelId, overridesFromRows(rows));
    }
    co_return result;
}

} // namespace

QCoro::Task<> ServerChannelOverridesNotifier::load()
{
    auto alive = this->alive();
    services::RoleService &service = m_service;
    const QStringList channelIds = m_channelIds;
    ServerOverrides result;
    for (const QString &channelId : channelIds) {
        const QList<QJsonObject> rows = co_await service.fetchChannelOverrides(channelId);
        // Nobody waits for this map, so the remaining channels need not be requested once the
        // notifier is gone.
        if (!alive)
            co_return;
        if (!rows.isEmpty())
            result.insert(channelId, overridesFromRows(rows));
    }
    publish(std::move(result));
}

QCoro::Task<ServerOverrides> ServerChannelOverridesNotifier::refresh()
{
    if (!m_serverId)
        co_return ServerOverrides();
    auto alive = this->alive();
    // The channel ids are passed by value, so the helper owns its copy and does not reach back
    // into this object between requests.
    ServerOverrides result = co_await readOverrides(m_service, m_channelIds);
    if (alive)
        publish(result);
    co_return result;
}

} // namespace quenli::providers
