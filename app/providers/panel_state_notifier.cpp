/*
 * Publishes the panel description of one extension in one server from two sources: a stored row
 * read once, and broadcasts on a realtime channel. The constructor starts both, and
 * m_broadcastSeen settles which wins: once a broadcast has come, a row that arrives later is
 * dropped.
 */
#include "providers/panel_state_notifier.h"

#include "core/error_zone.h"
#include "providers/extension_queries.h"
#include "supabase/realtime_client.h"
#include "supabase/supabase_client.h"

#include <QPointer>

namespace quenli::providers {

QJsonObject panelStateFromBroadcast(const QJsonObject &received)
{
    // {"state": {"a": 1}} gives {"a": 1}. Without an object under "state", as in {"a": 1}, the
    // input is returned whole.
    const QJsonValue state = received.value(QLatin1String("state"));
    return state.isObject() ? state.toObject() : received;
}

QString PanelStateNotifier::channelName(const PanelKey &key)
{
    // Server s1 and extension e1 give "panel:s1:e1".
    return QStringLiteral("panel:") + key.serverId + u':' + key.extensionId;
}

PanelStateNotifier::PanelStateNotifier(
    supabase::SupabaseClient &client, supabase::RealtimeClient &realtime, core::ErrorZone &zone, PanelKey key)
    : m_client(client)
    , m_key(std::move(key))
{
    core::detach(zone, load());
    follow(realtime);
}

void PanelStateNotifier::follow(supabase::RealtimeClient &realtime)
{
    supabase::ChannelOptions options;
    options.isPrivate = true;
    QPointer<supabase::RealtimeChannel> channel = realtime.channel(channelName(m_key), options);
    channel->onBroadcast(QStringLiteral("panel_update"), [this](const QJsonObject &received) {
        if (isDisposed())
            return;
        m_broadcastSeen = true;
        publish(panelStateFromBroadcast(received));
    });
    // Subscribed only after the callback is in place, so no early broadcast goes unheard.
    channel->subscribe();
    // The QPointer turns null if the channel is destroyed earlier, and then there is nothing to
    // remove.
    onDispose([r = &realtime, channel] {
        if (channel)
            r->removeChannel(channel);
    });
}

QCoro::Task<> PanelStateNotifier::load()
{
    // Tested first after the wait, since m_broadcastSeen can be read only while the instance
    // lives.
    auto alive = this->alive();
    std::optional<QJsonObject> row;
    // Never fails outward: without a readable row the panel keeps what it has.
    try {
        row = co_await fetchPanelStateRow(m_client, m_key.serverId, m_key.extensionId);
    } catch (...) {
        row.reset();
    }
    // A broadcast that came while the row was read is newer than the row.
    if (!alive || !row || m_broadcastSeen)
        co_return;
    // Unlike a broadcast, a row without an object under "state" publishes none and is not used
    // whole.
    const QJsonValue state = row->value(QLatin1String("state"));
    publish(state.isObject() ? std::optional<QJsonObject>(state.toObject()) : std::nullopt);
}

} // namespace quenli::providers
