/*
 * Looks up a server row in two steps, first in the held server list and then, only on a miss, with
 * a request through the server service.
 */
#include "providers/selected_server_row.h"

#include "services/server_service.h"

namespace quenli::providers {

QCoro::Task<std::optional<models::Server>> SelectedServerRow::current(QString serverId) const
{
    std::optional<models::Server> server = listed(serverId);
    if (server)
        co_return server;
    services::ServerService &service = m_service;
    server = co_await service.fetchServer(serverId);
    co_return server;
}

} // namespace quenli::providers
