#pragma once

#include "models/channel.h"
#include "providers/selected_server_row.h"
#include "providers/servers_notifier.h"
#include "state/holder.h"
#include "state/notifier.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quenli::core {
class ErrorZone;
}

namespace quenli::services {
class ChannelService;
}

namespace quenli::providers {

/// The selected server's channels, sorted by the server's channel order when
/// loaded. Built anew for every selection. Create, rename, delete and move
/// publish after the backend succeeded; reorderByArray publishes first.
class ChannelsNotifier : public state::Notifier<QList<models::Channel>> {
public:
    ChannelsNotifier(services::ChannelService &service, std::optional<QString> serverId, SelectedServerRow serverRow,
        state::Holder<ServersNotifier> &servers, core::ErrorZone &zone);

    const std::optional<QString> &serverId() const { return m_serverId; }
    /// True once a load completed, and at once without a server.
    bool isLoaded() const { return m_loaded; }

    [[nodiscard]] QCoro::Task<> refresh();
    /// Appends the stored channel and its id to the channel order, then
    /// reloads the server list. Fails before any request without a server.
    [[nodiscard]] QCoro::Task<models::Channel> create(
        std::optional<QString> categoryId, QString name, models::ChannelType type);
    [[nodiscard]] QCoro::Task<> rename(QString channelId, QString name);
    [[nodiscard]] QCoro::Task<> remove(QString channelId);
    /// None: outside every category. Patches the list as it is on completion.
    [[nodiscard]] QCoro::Task<> moveToCategory(QString channelId, std::optional<QString> categoryId);
    /// Publishes the list in the given order and patches the server's order
    /// at once, then stores it and reloads the server list. Not rolled back.
    [[nodiscard]] QCoro::Task<> reorderByArray(QStringList channelIds);

private:
    [[nodiscard]] QCoro::Task<> load(QString serverId);
    QString requireServer() const;
    template <class F> void patch(const QString &channelId, F &&change);

    services::ChannelService &m_service;
    SelectedServerRow m_serverRow;
    state::Holder<ServersNotifier> &m_servers;
    std::optional<QString> m_serverId;
    bool m_loaded = false;
};

} // namespace quenli::providers
