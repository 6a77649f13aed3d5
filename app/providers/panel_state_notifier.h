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

/// The panel description an extension pushes in a broadcast message: the
/// payload's "state" object, else the payload object, else (a payload that is
/// no object) the whole message.
QJsonObject panelStateFromBroadcast(const QJsonObject &message);

/// Holds one `panelStateProvider` entry: the live panel description of an
/// extension in a server, none until the stored one or a broadcast arrives
/// (whichever comes later wins). Ends when nobody watches it.
class PanelStateNotifier : public state::Notifier<std::optional<QJsonObject>> {
public:
    PanelStateNotifier(supabase::SupabaseClient &client, core::ErrorZone &zone, PanelKey key);

    const PanelKey &key() const { return m_key; }
    /// The channel name of the panel's broadcasts.
    static QString channelName(const PanelKey &key);

private:
    QCoro::Task<> load();

    supabase::SupabaseClient &m_client;
    PanelKey m_key;
};

} // namespace quenli::providers
