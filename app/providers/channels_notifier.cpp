/*
 * Keeps the channel list of one server and carries its changes to the backend. A load sorts the
 * fetched channels by the channel order of the server's row. Creating and reordering write that
 * order back, and together with removing they end by reloading the server list, which holds it.
 * Renaming and moving touch a single row and go through `patch`. Work that must finish after the
 * notifier is destroyed uses references and copies taken before the first wait.
 */
#include "providers/channels_notifier.h"

#include "core/error_zone.h"
#include "core/errors.h"
#include "services/channel_service.h"
#include "services/order_index.h"

namespace quenli::providers {

ChannelsNotifier::ChannelsNotifier(services::ChannelService &service, std::optional<QString> serverId,
    SelectedServerRow serverRow, state::Holder<ServersNotifier> &servers, core::ErrorZone &zone)
    : m_service(service)
    , m_serverRow(serverRow)
    , m_servers(servers)
    , m_serverId(std::move(serverId))
{
    if (!m_serverId) {
        // Nothing will be fetched, so the empty list already is the final one.
        m_loaded = true;
        return;
    }
    core::detach(zone, load(*m_serverId));
}

QString ChannelsNotifier::requireServer() const
{
    if (!m_serverId)
        throw core::PlainError(QStringLiteral("No server selected"));
    return *m_serverId;
}

QCoro::Task<> ChannelsNotifier::load(QString serverId)
{
    auto alive = this->alive();
    const QList<models::Channel> channels = co_await m_service.fetchChannels(serverId);
    if (!alive)
        co_return;
    // Set before publishing, so watchers of the new list already find it loaded. A failed fetch
    // never gets here and leaves the flag as it was.
    m_loaded = true;
    const std::optional<models::Server> server = m_serverRow.listed(serverId);
    publish(services::sortedByOrder(channels, server ? server->channelOrder : QStringList()));
}

QCoro::Task<> ChannelsNotifier::refresh()
{
    if (m_serverId)
        co_await load(*m_serverId);
}

QCoro::Task<models::Channel> ChannelsNotifier::create(
    std::optional<QString> categoryId, QString name, models::ChannelType type)
{
    const QString serverId = requireServer();
    auto alive = this->alive();
    // The channel exists once the first request succeeds, and its id still has to be added to the
    // order even if this object is gone by then. The steps after the wait therefore avoid the
    // members.
    services::ChannelService &service = m_service;
    state::Holder<ServersNotifier> &servers = m_servers;
    const SelectedServerRow serverRow = m_serverRow;

    const models::Channel channel = co_await service.createChannel(categoryId, name, serverId, type);
    if (alive) {
        QList<models::Channel> next = state();
        next.append(channel);
        publish(std::move(next));
    }
    // Read from the backend when the list lacks the row (or another server is selected by now).
    const std::optional<models::Server> server = co_await serverRow.current(serverId);
    QStringList order = server ? server->channelOrder : QStringList();
    order.append(channel.id);
    co_await service.updateChannelOrder(serverId, order);
    co_await servers.get().refresh();
    co_return channel;
}

template <class F> void ChannelsNotifier::patch(const QString &channelId, F &&change)
{
    // Works on the list as it is at the call, so callers run it after their wait and only while
    // alive. It publishes even when no row has the id.
    QList<models::Channel> next = state();
    for (models::Channel &channel : next) {
        if (channel.id == channelId)
            change(channel);
    }
    publish(std::move(next));
}

QCoro::Task<> ChannelsNotifier::rename(QString channelId, QString name)
{
    auto alive = this->alive();
    co_await m_service.renameChannel(channelId, name);
    if (alive)
        patch(channelId, [&name](models::Channel &channel) { channel.name = name; });
}

QCoro::Task<> ChannelsNotifier::remove(QString channelId)
{
    auto alive = this->alive();
    // Needed after the wait, when `this` may no longer exist; the server list is reloaded either
    // way.
    state::Holder<ServersNotifier> &servers = m_servers;
    co_await m_service.deleteChannel(channelId);
    if (alive) {
        QList<models::Channel> next = state();
        next.removeIf([&channelId](const models::Channel &channel) { return channel.id == channelId; });
        publish(std::move(next));
    }
    co_await servers.get().refresh();
}

QCoro::Task<> ChannelsNotifier::moveToCategory(QString channelId, std::optional<QString> categoryId)
{
    auto alive = this->alive();
    co_await m_service.updateChannelCategory(channelId, categoryId);
    if (alive)
        patch(channelId, [&categoryId](models::Channel &channel) { channel.categoryId = categoryId; });
}

QCoro::Task<> ChannelsNotifier::reorderByArray(QStringList channelIds)
{
    // Throws before anything is published, so without a server the list stays untouched.
    const QString serverId = requireServer();
    publish(services::sortedByOrder(state(), channelIds));
    m_servers.get().updateChannelOrder(serverId, channelIds);
    // Everything published here is done by now; the rest needs only these references and the two
    // arguments, so it completes without the notifier.
    services::ChannelService &service = m_service;
    state::Holder<ServersNotifier> &servers = m_servers;
    co_await service.updateChannelOrder(serverId, channelIds);
    co_await servers.get().refresh();
}

} // namespace quenli::providers
