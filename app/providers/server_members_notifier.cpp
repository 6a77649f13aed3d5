/*
 * Holds the member list of one server and treats the backend as the source of truth. Real-time
 * events serve only as a signal: their payload is ignored and the full list is fetched again.
 * Loads started by the constructor or by an event run detached in the error zone, whereas
 * refresh(), kick() and transferOwnership() are awaited by their caller.
 */
#include "providers/server_members_notifier.h"

#include "core/error_zone.h"
#include "services/server_service.h"
#include "supabase/realtime_client.h"

namespace quenli::providers {

ServerMembersNotifier::ServerMembersNotifier(services::ServerService &service, supabase::RealtimeClient &realtime,
    std::optional<QString> serverId, core::ErrorZone &zone)
    : m_service(service)
    , m_zone(zone)
    , m_serverId(std::move(serverId))
{
    if (!m_serverId) {
        // There is nothing to fetch, so an empty list counts as the final answer and isLoaded()
        // does not stay false.
        m_loaded = true;
        return;
    }
    core::detach(m_zone, load(*m_serverId));
    subscribe(realtime, *m_serverId);
}

void ServerMembersNotifier::subscribe(supabase::RealtimeClient &realtime, const QString &serverId)
{
    m_channel = realtime.channel(QStringLiteral("server_members:") + serverId);
    // The callbacks stop when the channel is removed, which disposal does first.
    m_channel->onPostgresChanges(supabase::ChangeEvent::All, QStringLiteral("server_members"),
        supabase::ChangeFilter { QStringLiteral("server_id"), supabase::FilterOp::Eq, serverId },
        [this, serverId](const supabase::ChangePayload &) { core::detach(m_zone, load(serverId)); });
    m_channel->subscribe([this, serverId](const supabase::ChannelStatusEvent &event) {
        // The first join needs no reload, as the constructor has already started one. A rejoin
        // does, because changes made during the gap may not have been delivered.
        if (event.status == supabase::ChannelStatus::Subscribed && event.rejoined)
            core::detach(m_zone, load(serverId));
    });
    // The channel callbacks hold a raw this, so the channel has to go when the notifier does. The
    // QPointer turns null if the channel was deleted earlier.
    onDispose([client = &realtime, channel = m_channel] {
        if (channel)
            client->removeChannel(channel);
    });
}

QCoro::Task<> ServerMembersNotifier::load(QString serverId)
{
    auto alive = this->alive();
    MemberRows rows = co_await m_service.fetchMembersWithProfiles(serverId);
    if (!alive)
        co_return;
    // Set before publishing, so whoever reacts to the new rows already sees isLoaded() as true.
    m_loaded = true;
    publish(std::move(rows));
}

QCoro::Task<> ServerMembersNotifier::refresh()
{
    if (m_serverId)
        co_await load(*m_serverId);
}

QCoro::Task<> ServerMembersNotifier::kick(QString memberId)
{
    auto alive = this->alive();
    co_await m_service.kickMember(memberId);
    if (!alive)
        co_return;
    MemberRows next = state();
    // Matches the id of the membership row, not the id of the user.
    next.removeIf(
        [&memberId](const QJsonObject &row) { return row.value(QLatin1String("id")).toString() == memberId; });
    publish(std::move(next));
}

QCoro::Task<> ServerMembersNotifier::transferOwnership(QString userId)
{
    if (!m_serverId)
        co_return;
    const QString serverId = *m_serverId;
    auto alive = this->alive();
    co_await m_service.transferOwnership(serverId, userId);
    if (alive)
        co_await load(serverId);
}

} // namespace quenli::providers
