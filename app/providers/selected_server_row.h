#pragma once

#include "models/server.h"
#include "state/derived.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace quenli::services {
class ServerService;
}

namespace quenli::providers {

/// Where the channel, category and role holders read the selected server's
/// order lists: the row the server list holds, or, while the list lacks it
/// (as right after a rebuild), the row as the backend has it, so that an
/// appended id never replaces a stored order.
class SelectedServerRow {
public:
    SelectedServerRow(state::Derived<std::optional<models::Server>> &selectedServer, services::ServerService &service)
        : m_selectedServer(selectedServer)
        , m_service(service)
    {
    }

    /// The listed row of `serverId`, or none.
    std::optional<models::Server> listed(const QString &serverId) const
    {
        const std::optional<models::Server> &server = m_selectedServer.read();
        if (server && server->id == serverId)
            return server;
        return std::nullopt;
    }

    /// The listed row, else the backend's; none when neither has it.
    [[nodiscard]] QCoro::Task<std::optional<models::Server>> current(QString serverId) const;

private:
    state::Derived<std::optional<models::Server>> &m_selectedServer;
    services::ServerService &m_service;
};

} // namespace quenli::providers
