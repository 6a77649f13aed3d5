#pragma once

#include "providers/permission_resolution.h"
#include "state/notifier.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>

namespace quenli::core {
class ErrorZone;
}

namespace quenli::services {
class ServerService;
}

namespace quenli::supabase {
class RealtimeChannel;
class RealtimeClient;
}

namespace quenli::providers {

/// The member rows of the selected server, each with its "users" row nested.
/// Built anew for every selection; with a server it loads at once and keeps
/// the real-time channel "server_members:" + server id open until disposed:
/// every membership change of the server, and every rejoin after a lost
/// connection, reloads all rows.
class ServerMembersNotifier : public state::Notifier<MemberRows> {
public:
    ServerMembersNotifier(services::ServerService &service, supabase::RealtimeClient &realtime,
        std::optional<QString> serverId, core::ErrorZone &zone);

    const std::optional<QString> &serverId() const { return m_serverId; }
    /// True once a load completed, and at once without a server.
    bool isLoaded() const { return m_loaded; }

    /// Reloads when a server is set; failures reach the caller.
    [[nodiscard]] QCoro::Task<> refresh();
    /// Removes the membership row `memberId`, then drops it from the list.
    [[nodiscard]] QCoro::Task<> kick(QString memberId);
    /// Hands the selected server to `userId`, then reloads.
    [[nodiscard]] QCoro::Task<> transferOwnership(QString userId);

private:
    [[nodiscard]] QCoro::Task<> load(QString serverId);
    void subscribe(supabase::RealtimeClient &realtime, const QString &serverId);

    services::ServerService &m_service;
    core::ErrorZone &m_zone;
    std::optional<QString> m_serverId;
    bool m_loaded = false;
    QPointer<supabase::RealtimeChannel> m_channel;
};

} // namespace quenli::providers
