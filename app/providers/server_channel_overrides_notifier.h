#pragma once

#include "providers/permission_resolution.h"
#include "state/notifier.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace quenli::core {
class ErrorZone;
}

namespace quenli::services {
class RoleService;
}

namespace quenli::providers {

/// The overrides of every channel of the selected server. Built anew for
/// every selection and every new channel list; loads at once when a server
/// is set. A pass reads the channels one after the other and publishes its
/// whole map at the end; a pass that fails, or whose notifier was disposed
/// meanwhile, publishes nothing.
class ServerChannelOverridesNotifier : public state::Notifier<ServerOverrides> {
public:
    ServerChannelOverridesNotifier(
        services::RoleService &service, std::optional<QString> serverId, QStringList channelIds, core::ErrorZone &zone);

    const std::optional<QString> &serverId() const { return m_serverId; }

    /// Another pass over the channels it was built with, answering its map:
    /// also when this notifier was rebuilt meanwhile (then it publishes
    /// nothing). Failures reach the caller.
    [[nodiscard]] QCoro::Task<ServerOverrides> refresh();

private:
    [[nodiscard]] QCoro::Task<> load();

    services::RoleService &m_service;
    std::optional<QString> m_serverId;
    QStringList m_channelIds;
};

} // namespace quenli::providers
