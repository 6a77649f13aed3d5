/*
 * Holds one channel's role overrides together with the state of their loading. The constructor and
 * `reload` both go through `load`, where a counter decides which reply may change anything, while
 * single edits wait for the backend and then patch the current rows.
 */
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

QCoro::Task<> ChannelOverridesNotifier::reload()
{
    m_load = Load::Loading;
    m_loadError = nullptr;
    // The rows are the same; publishing them again lets watchers see the loading state set above.
    publish(state());
    co_await load();
}

QCoro::Task<> ChannelOverridesNotifier::load()
{
    auto alive = this->alive();
    // With load 1 under way, a reload makes the counter 2; reply 1 then finds 1 against 2 and is
    // dropped.
    const int load = ++m_loads;
    RoleOverrides loaded;
    try {
        const QList<QJsonObject> rows = co_await m_service.fetchChannelOverrides(m_channelId);
        loaded = overridesFromRows(rows);
    } catch (...) {
        if (alive && load == m_loads) {
            m_load = Load::Failed;
            m_loadError = std::current_exception();
            publish(state());
        }
        // Also reached by an outdated load: it leaves the state alone, yet its caller still learns
        // of the failure.
        throw;
    }
    if (!alive || load != m_loads)
        co_return;
    m_load = Load::Loaded;
    publish(std::move(loaded));
}

QCoro::Task<> ChannelOverridesNotifier::setOverride(QString roleId, qint64 allow, qint64 deny)
{
    auto alive = this->alive();
    co_await m_service.setChannelOverride(m_channelId, roleId, allow, deny);
    if (!alive)
        co_return;
    // Read after the wait, so an edit that finished meanwhile is not lost.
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
