/*
 * Keeps the selected server, channel and friend across runs by moving them between the preferences
 * and the backend's selection cells. restore fills the cells before any list needs to be loaded,
 * and marks the server and channel as unconfirmed. Each scheduled autoSelect first checks those
 * marks against the loaded lists, then fills in a missing server or channel. The change handlers
 * write the new selection back and keep a map from server to last channel, which both autoSelect
 * and onServerChanged consult.
 */
#include "flows/selection_memory.h"

#include "core/preferences.h"
#include "module/backend_session.h"

#include <QTimer>

#include <algorithm>
#include <utility>

namespace quenli::flows {

using models::Channel;

namespace {

// The result points into the given list, so it holds only while that list lives unchanged; null
// means no match.
const Channel *findChannel(const QList<Channel> &channels, const QString &id)
{
    const auto found = std::find_if(channels.cbegin(), channels.cend(), [&](const Channel &c) { return c.id == id; });
    return found == channels.cend() ? nullptr : &*found;
}

} // namespace

SelectionMemory::SelectionMemory(FlowContext context, core::Preferences &preferences, QObject *parent)
    : QObject(parent)
    , m_context(std::move(context))
    , m_preferences(preferences)
{
}

void SelectionMemory::restore()
{
    auto &servers = m_context.backend.servers();
    // Loaded before the early return below, so the channels remembered per server survive even
    // when no selection was stored.
    m_serverChannelMap
        = ServerChannelMap::fromItems(m_preferences.getStringList(keys::kServerChannelMap).value_or(QStringList()));
    const std::optional<QString> server = m_preferences.getString(keys::kLastServer);
    const std::optional<QString> channel = m_preferences.getString(keys::kLastChannel);
    const std::optional<QString> friendId = m_preferences.getString(keys::kLastFriend);
    // A stored channel alone restores nothing, since it is only used together with its server.
    if (!server && !friendId)
        return;
    // Keeps autoSelect from picking the first server, which matters when only a friend was
    // restored and the server cell stays empty.
    m_restoredSelection = true;
    servers.selectedServerIdProvider.set(server);
    m_unconfirmedServer = server;
    if (server && channel) {
        servers.selectedChannelIdProvider.set(channel);
        m_unconfirmedChannel = channel;
    } else if (!server && friendId) {
        // Reached only without a stored server: when both are stored, the server wins and the
        // friend is ignored.
        m_context.backend.social().selectedFriendIdProvider.set(friendId);
    }
}

void SelectionMemory::storeServerChannelMap()
{
    m_preferences.setStringList(keys::kServerChannelMap, m_serverChannelMap.toItems());
}

void SelectionMemory::remember(const QString &serverId, const QString &channelId)
{
    // Changes the map in memory only; it reaches the preferences with the next server or channel
    // change.
    m_serverChannelMap.set(serverId, channelId);
}

void SelectionMemory::scheduleAutoSelect()
{
    if (m_autoSelectScheduled)
        return;
    m_autoSelectScheduled = true;
    // A zero timer runs once control is back in the event loop, and several requests before then
    // share one run. With this as its context, the timer is dropped if the object is destroyed
    // first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the choice is made, so a request raised by autoSelect itself schedules
        // another run.
        m_autoSelectScheduled = false;
        autoSelect();
    });
}

void SelectionMemory::dropVanishedRestore()
{
    auto &servers = m_context.backend.servers();
    const std::optional<QString> server = servers.selectedServerIdProvider.read();
    // Chosen otherwise meanwhile: nothing restored is left to confirm.
    if (server != m_unconfirmedServer) {
        m_unconfirmedServer.reset();
        m_unconfirmedChannel.reset();
        return;
    }
    // Until the server list has a first revision, a missing server proves nothing, so the check
    // waits for a later run.
    if (servers.serversProvider.get().revision() == 0)
        return;
    const QList<models::Server> &list = servers.serversProvider.read();
    // Reading *server relies on autoSelect calling this only while m_unconfirmedServer is set,
    // which the comparison above has just found equal.
    const bool serverExists = std::any_of(
        list.cbegin(), list.cend(), [&](const models::Server &candidate) { return candidate.id == *server; });
    if (!serverExists) {
        // The backend no longer knows it (a fresh or reset backend): choose as if nothing was stored.
        m_unconfirmedServer.reset();
        m_unconfirmedChannel.reset();
        // Lets the same autoSelect run go on to pick the first listed server.
        m_restoredSelection = false;
        // The channel goes first, so an onServerChanged run directly by the next line finds no
        // channel to file under the vanished server.
        servers.selectedChannelIdProvider.set(std::nullopt);
        servers.selectedServerIdProvider.set(std::nullopt);
        return;
    }
    const auto &channels = servers.channelsProvider.get();
    // The channel list may still belong to another server, and judging the restored channel by it
    // would wrongly drop it.
    if (!m_unconfirmedChannel || !channels.isLoaded() || channels.serverId() != server)
        return;
    // Takes the value and clears the mark in one step, so the channel is checked just once against
    // the loaded list.
    const std::optional<QString> channel = std::exchange(m_unconfirmedChannel, std::nullopt);
    m_unconfirmedServer.reset();
    // Cleared only if the restored channel is still the selected one; a channel picked meanwhile
    // is left alone. The emptied cell lets autoSelect choose a replacement in the same run.
    if (servers.selectedChannelIdProvider.read() == channel && !findChannel(servers.channelsProvider.read(), *channel))
        servers.selectedChannelIdProvider.set(std::nullopt);
}

void SelectionMemory::autoSelect()
{
    auto &servers = m_context.backend.servers();
    // Must come first, because the steps below read the cells and the flag it may reset.
    if (m_unconfirmedServer)
        dropVanishedRestore();
    if (!m_autoSelectDone && !m_restoredSelection && !servers.selectedServerIdProvider.read()) {
        const QList<models::Server> &list = servers.serversProvider.read();
        if (!list.isEmpty()) {
            // Once per screen: going home later does not pick a server again.
            m_autoSelectDone = true;
            servers.selectedServerIdProvider.set(list.first().id);
        }
    }
    // Read again, since the block above may just have set it.
    const std::optional<QString> server = servers.selectedServerIdProvider.read();
    if (!server || servers.selectedChannelIdProvider.read())
        return;
    const QList<Channel> &visible = m_context.backend.permissions().visibleChannelsProvider.read();
    if (visible.isEmpty())
        return;
    // The remembered channel wins if it is still visible, otherwise the first text channel does.
    // With c3 remembered but only voice channel c1 and text channel c2 visible, c2 is chosen; with
    // no text channel, nothing is.
    std::optional<QString> candidate;
    if (m_serverChannelMap.contains(*server) && findChannel(visible, m_serverChannelMap.value(*server)))
        candidate = m_serverChannelMap.value(*server);
    if (!candidate) {
        const auto text = std::find_if(
            visible.cbegin(), visible.cend(), [](const Channel &c) { return c.type == models::ChannelType::Text; });
        if (text != visible.cend())
            candidate = text->id;
    }
    if (candidate)
        servers.selectedChannelIdProvider.set(candidate);
}

void SelectionMemory::onServerChanged(const std::optional<QString> &previous, const std::optional<QString> &next)
{
    // Taken as the previous server's channel, so this must run before the cell receives a channel
    // of the new server.
    const std::optional<QString> channel = m_context.backend.servers().selectedChannelIdProvider.read();
    if (previous && channel)
        m_serverChannelMap.set(*previous, *channel);
    if (next && m_serverChannelMap.contains(*next)) {
        const QString remembered = m_serverChannelMap.value(*next);
        const QString serverId = *next;
        // Deferred, so the selection may have moved on by the time it runs. The ids are captured
        // by value and both cells are checked again.
        QTimer::singleShot(0, this, [this, serverId, remembered] {
            auto &servers = m_context.backend.servers();
            // A channel chosen meanwhile (restored, tapped) stays.
            if (servers.selectedServerIdProvider.read() != serverId || servers.selectedChannelIdProvider.read())
                return;
            if (findChannel(servers.channelsProvider.read(), remembered))
                servers.selectedChannelIdProvider.set(remembered);
        });
    }
    if (next)
        m_preferences.setString(keys::kLastServer, *next);
    else
        m_preferences.remove(keys::kLastServer);
    storeServerChannelMap();
}

void SelectionMemory::onChannelSelected(const std::optional<QString> &next)
{
    const auto &server = m_context.backend.servers().selectedServerIdProvider.read();
    // Clearing the selection leaves the map entry alone, so returning to the server can still
    // reopen its last channel.
    if (server && next)
        m_serverChannelMap.set(*server, *next);
    if (next)
        m_preferences.setString(keys::kLastChannel, *next);
    else
        m_preferences.remove(keys::kLastChannel);
    storeServerChannelMap();
}

void SelectionMemory::onFriendSelected(const std::optional<QString> &next)
{
    if (next)
        m_preferences.setString(keys::kLastFriend, *next);
    else
        m_preferences.remove(keys::kLastFriend);
}

} // namespace quenli::flows
