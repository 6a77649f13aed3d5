#include "providers/panel_state_notifier.h"

#include "core/error_zone.h"
#include "providers/extension_queries.h"
#include "supabase/supabase_client.h"

namespace quenli::providers {

QJsonObject panelStateFromBroadcast(const QJsonObject &message)
{
    const QJsonValue payload = message.value(QLatin1String("payload"));
    if (!payload.isObject())
        return message;
    const QJsonValue state = payload.toObject().value(QLatin1String("state"));
    return state.isObject() ? state.toObject() : payload.toObject();
}

QString PanelStateNotifier::channelName(const PanelKey &key)
{
    return QStringLiteral("panel:") + key.serverId + u':' + key.extensionId;
}

PanelStateNotifier::PanelStateNotifier(supabase::SupabaseClient &client, core::ErrorZone &zone, PanelKey key)
    : m_client(client)
    , m_key(std::move(key))
{
    core::detach(zone, load());
}

QCoro::Task<> PanelStateNotifier::load()
{
    auto alive = this->alive();
    std::optional<QJsonObject> row;
    // Never fails outward: without a readable row the panel keeps what it has.
    try {
        row = co_await fetchPanelStateRow(m_client, m_key.serverId, m_key.extensionId);
    } catch (...) {
        row.reset();
    }
    if (!alive || !row)
        co_return;
    const QJsonValue state = row->value(QLatin1String("state"));
    publish(state.isObject() ? std::optional<QJsonObject>(state.toObject()) : std::nullopt);
}

} // namespace quenli::providers
