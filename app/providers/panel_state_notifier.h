#pragma once

#include "state/notifier.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace quenli::core {
class ErrorZone;
}

namespace quenli::supabase {
class RealtimeChannel;
class RealtimeClient;
class SupabaseClient;
}

namespace quenli::providers {

/// Which panel: an extension in a server.
struct PanelKey {
    QString serverId;
    QString extensionId;

    bool operator==(const PanelKey &) const = default;
    bool operator<(const PanelKey &other) const
    {
        return serverId != other.serverId ? serverId < other.serverId : extensionId < other.extensionId;
    }
};

/// The panel description of a "panel_update" broadcast, from what a broadcast
/// callback receives (the payload object, or the whole message when the
/// payload is no object): its "state" object, else all of it.
QJsonObject panelStateFromBroadcast(const QJsonObject &received);

/// Holds one `panelStateProvider` entry: the live panel description of an
/// extension in a server, none until the stored one or a broadcast arrives
/// (a broadcast wins over a stored row read while it came). The broadcasts come on a private channel,
/// on which only the extension's backend may send. Ends when nobody watches
/// it, closing the channel.
class PanelStateNotifier : public state::Notifier<std::optional<QJsonObject>> {
public:
    PanelStateNotifier(
        supabase::SupabaseClient &client, supabase::RealtimeClient &realtime, core::ErrorZone &zone, PanelKey key);

    const PanelKey &key() const { return m_key; }
    /// The channel name of the panel's broadcasts.
    static QString channelName(const PanelKey &key);

private:
    [[nodiscard]] QCoro::Task<> load();
    void follow(supabase::RealtimeClient &realtime);

    supabase::SupabaseClient &m_client;
    PanelKey m_key;
    bool m_broadcastSeen = false;
};

} // namespace quenli::providers
