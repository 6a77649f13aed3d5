#pragma once

#include "models/channel.h"
#include "providers/selected_server_row.h"
#include "providers/servers_notifier.h"
#include "state/holder.h"
#include "state/notifier.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace quenli::core {
class ErrorZone;
}

namespace quenli::services {
class ChannelService;
}

namespace quenli::providers {

/// The selected server's categories, sorted by the server's category order
/// when loaded. Built anew for every selection. Create, rename and delete
/// publish after the backend succeeded; reorder publishes first.
class CategoriesNotifier : public state::Notifier<QList<models::ChannelCategory>> {
public:
    CategoriesNotifier(services::ChannelService &service, std::optional<QString> serverId, SelectedServerRow serverRow,
        state::Holder<ServersNotifier> &servers, core::ErrorZone &zone);

    const std::optional<QString> &serverId() const { return m_serverId; }

    [[nodiscard]] QCoro::Task<> refresh();
    /// Appends the stored category and its id to the category order, then
    /// reloads the server list. Fails before any request without a server.
    [[nodiscard]] QCoro::Task<models::ChannelCategory> create(QString name);
    [[nodiscard]] QCoro::Task<> rename(QString categoryId, QString name);
    [[nodiscard]] QCoro::Task<> remove(QString categoryId);
    /// Moves the entry at `from` to `to` of the shortened list, publishes and
    /// patches the server's order at once, then stores it and reloads the
    /// server list. Does nothing unless both indexes lie within the list.
    [[nodiscard]] QCoro::Task<> reorder(int from, int to);

private:
    [[nodiscard]] QCoro::Task<> load(QString serverId);

    services::ChannelService &m_service;
    SelectedServerRow m_serverRow;
    state::Holder<ServersNotifier> &m_servers;
    std::optional<QString> m_serverId;
};

} // namespace quenli::providers
