// The selection: restored at creation, chosen automatically, stored on
// change, and the steps of leaving and entering a channel or conversation.

#include "ui/dashboard/dashboard_screen_state.h"

#include "core/error_zone.h"
#include "core/preferences.h"
#include "module/backend_session.h"
#include "services/push_service.h"
#include "shell/connectivity_notifier.h"
#include "state/verbs.h"

#include <QJsonArray>
#include <QTimer>

#include <algorithm>

namespace quenli::ui::dashboard {

using models::Channel;
using models::ChannelType;

namespace {

QSet<QString> authorsOf(const QList<models::Message> &messages)
{
    QSet<QString> ids;
    for (const auto &message : messages)
        ids.insert(message.userId);
    return ids;
}

QSet<QString> authorsOf(const QList<models::DirectMessage> &messages)
{
    QSet<QString> ids;
    for (const auto &message : messages)
        ids.insert(message.senderId);
    return ids;
}

template <class M> QStringList idsOf(const QList<M> &messages)
{
    QStringList ids;
    ids.reserve(messages.size());
    for (const auto &message : messages)
        ids.append(message.id);
    return ids;
}

const Channel *findChannel(const QList<Channel> &channels, const QString &id)
{
    const auto found = std::find_if(channels.cbegin(), channels.cend(), [&](const Channel &c) { return c.id == id; });
    return found == channels.cend() ? nullptr : &*found;
}

} // namespace

void DashboardScreenState::restoreFromPreferences()
{
    const core::Preferences &prefs = m_deps.preferences;
    if (const auto width = prefs.getDouble(keys::kSidebarWidth))
        m_sidebarWidth = std::clamp(*width, kSidebarMin, kSidebarMax);
    if (const auto width = prefs.getDouble(keys::kMembersWidth))
        m_membersWidth = std::clamp(*width, kMembersMin, kMembersMax);
    if (const auto width = prefs.getDouble(keys::kMembersWidthExt))
        m_membersWidthExt = std::clamp(*width, kMembersMinWithPanels, kMembersMax);
    if (const auto show = prefs.getBool(keys::kShowMembers))
        m_showMembers = *show;
    emit changed();

    m_serverChannelMap
        = ServerChannelMap::fromItems(prefs.getStringList(keys::kServerChannelMap).value_or(QStringList()));

    const std::optional<QString> server = prefs.getString(keys::kLastServer);
    const std::optional<QString> channel = prefs.getString(keys::kLastChannel);
    const std::optional<QString> friendId = prefs.getString(keys::kLastFriend);
    if (server || friendId) {
        m_restoredSelection = true;
        m_backend.servers.selectedServerIdProvider.set(server);
        if (server && channel)
            m_backend.servers.selectedChannelIdProvider.set(channel);
        else if (!server && friendId)
            m_backend.social.selectedFriendIdProvider.set(friendId);
    }
    // Cells that already held the restored values told nobody: enter them now.
    const std::optional<QString> selectedChannel = m_backend.servers.selectedChannelIdProvider.read();
    if (selectedChannel && m_enteredChannel != selectedChannel)
        onChannelChanged(std::nullopt, selectedChannel);
    const std::optional<QString> selectedFriend = m_backend.social.selectedFriendIdProvider.read();
    if (selectedFriend && m_enteredFriend != selectedFriend)
        onFriendChanged(std::nullopt, selectedFriend);
}

void DashboardScreenState::storeServerChannelMap()
{
    m_deps.preferences.setStringList(keys::kServerChannelMap, m_serverChannelMap.toItems());
}

void DashboardScreenState::followSelection()
{
    auto &servers = m_backend.servers;
    auto &social = m_backend.social;
    // Cell listeners run in registration order: entering a conversation
    // (mark read, load) comes before the new selection is stored.
    state::listen(this, m_backend.voice.activeCallFriendIdProvider,
        [this](const auto &previous, const auto &next) { onActiveCallFriendChanged(previous, next); });
    connect(&m_deps.connectivity, &shell::ConnectivityNotifier::onlineChanged, this,
        &DashboardScreenState::onOnlineChanged);
    state::listen(this, servers.selectedChannelIdProvider,
        [this](const auto &previous, const auto &next) { onChannelChanged(previous, next); });
    state::listen(this, social.selectedFriendIdProvider,
        [this](const auto &previous, const auto &next) { onFriendChanged(previous, next); });
    state::listen(this, servers.selectedServerIdProvider,
        [this](const auto &previous, const auto &next) { onServerChanged(previous, next); });
    state::listen(this, servers.selectedChannelIdProvider, [this](const auto &, const std::optional<QString> &next) {
        const auto &server = m_backend.servers.selectedServerIdProvider.read();
        if (server && next)
            m_serverChannelMap.set(*server, *next);
        if (next)
            m_deps.preferences.setString(keys::kLastChannel, *next);
        else
            m_deps.preferences.remove(keys::kLastChannel);
        storeServerChannelMap();
    });
    state::listen(this, social.selectedFriendIdProvider, [this](const auto &, const std::optional<QString> &next) {
        if (next)
            m_deps.preferences.setString(keys::kLastFriend, *next);
        else
            m_deps.preferences.remove(keys::kLastFriend);
    });
    state::listen(this, m_backend.voice.incomingCallProvider,
        [this](const auto &previous, const auto &next) { onIncomingCallChanged(previous, next); });

    // What the automatic choices depend on.
    state::watch(this, servers.serversProvider, [this](const auto &) { scheduleAutoSelect(); });
    state::watch(this, servers.selectedServerIdProvider, [this](const auto &) { scheduleAutoSelect(); });
    state::watch(this, servers.selectedChannelIdProvider, [this](const auto &) { scheduleAutoSelect(); });
    state::watch(this, m_backend.permissions.visibleChannelsProvider, [this](const auto &) { scheduleAutoSelect(); });
    state::watch(this, servers.serverMembersProvider, [this](const auto &) { cacheMemberProfiles(); });
    // Kept alive while the screen is shown; the real-time handlers read and
    // change these, so they load now rather than on the first change.
    state::watch(this, m_backend.presence.onlineUsersProvider, [](const auto &) {});
    state::watch(this, social.unreadChannelsProvider, [](const auto &) {});
    state::watch(this, social.unreadDmsProvider, [](const auto &) {});
    state::watch(this, social.dmLastActivityProvider, [](const auto &) {});
    state::watch(this, social.mutedDmsProvider, [](const auto &) {});
    state::watch(this, social.channelNotifSettingsProvider, [](const auto &) {});
    state::watch(this, social.serverNotifSettingsProvider, [](const auto &) {});
    state::watch(this, m_backend.voice.voicePresenceObserverProvider, [](const auto &) {});
}

void DashboardScreenState::scheduleAutoSelect()
{
    if (m_autoSelectScheduled)
        return;
    m_autoSelectScheduled = true;
    // Choices are made after the change that asked for them has reached everyone.
    QTimer::singleShot(0, this, [this] {
        m_autoSelectScheduled = false;
        autoSelect();
    });
}

void DashboardScreenState::autoSelect()
{
    auto &servers = m_backend.servers;
    if (!m_autoSelectDone && !m_restoredSelection && !servers.selectedServerIdProvider.read()) {
        const QList<models::Server> &list = servers.serversProvider.read();
        if (!list.isEmpty()) {
            // Once per screen: going home later does not pick a server again.
            m_autoSelectDone = true;
            servers.selectedServerIdProvider.set(list.first().id);
        }
    }
    const std::optional<QString> server = servers.selectedServerIdProvider.read();
    if (!server || servers.selectedChannelIdProvider.read())
        return;
    const QList<Channel> &visible = m_backend.permissions.visibleChannelsProvider.read();
    if (visible.isEmpty())
        return;
    std::optional<QString> candidate;
    if (m_serverChannelMap.contains(*server) && findChannel(visible, m_serverChannelMap.value(*server)))
        candidate = m_serverChannelMap.value(*server);
    if (!candidate) {
        const auto text = std::find_if(
            visible.cbegin(), visible.cend(), [](const Channel &c) { return c.type == ChannelType::Text; });
        if (text != visible.cend())
            candidate = text->id;
    }
    if (candidate)
        servers.selectedChannelIdProvider.set(candidate);
}

void DashboardScreenState::onServerChanged(const std::optional<QString> &previous, const std::optional<QString> &next)
{
    const std::optional<QString> channel = m_backend.servers.selectedChannelIdProvider.read();
    if (previous && channel)
        m_serverChannelMap.set(*previous, *channel);
    if (next && m_serverChannelMap.contains(*next)) {
        const QString remembered = m_serverChannelMap.value(*next);
        const QString serverId = *next;
        QTimer::singleShot(0, this, [this, serverId, remembered] {
            auto &servers = m_backend.servers;
            // A channel chosen meanwhile (restored, tapped) stays.
            if (servers.selectedServerIdProvider.read() != serverId || servers.selectedChannelIdProvider.read())
                return;
            if (findChannel(servers.channelsProvider.read(), remembered))
                servers.selectedChannelIdProvider.set(remembered);
        });
    }
    if (next)
        m_deps.preferences.setString(keys::kLastServer, *next);
    else
        m_deps.preferences.remove(keys::kLastServer);
    storeServerChannelMap();
}

void DashboardScreenState::onChannelChanged(const std::optional<QString> &previous, const std::optional<QString> &next)
{
    if (previous && previous != next) {
        m_backend.messages.channelNewMessageThresholdProvider.set(std::nullopt);
        markChannelRead(*previous);
    }
    if (next && next != previous)
        enterChannel(*next);
}

void DashboardScreenState::enterChannel(const QString &channelId)
{
    m_enteredChannel = channelId;
    m_backend.push.setActiveContext(channelId, std::nullopt);
    const Channel *channel = findChannel(m_backend.permissions.visibleChannelsProvider.read(), channelId);
    // A voice channel has no messages; its view keeps the open pair.
    if (!channel || channel->type == ChannelType::Text) {
        m_backend.messages.reactionsProvider.get().clear();
        core::detach(m_deps.zone, loadChannel(channelId));
        subscribeToMessages(channelId);
    }
    if (const auto own = ownId())
        core::detach(m_deps.zone, openChannelRead(*own, channelId));
}

QCoro::Task<> DashboardScreenState::loadChannel(QString channelId)
{
    QPointer<DashboardScreenState> guard(this);
    auto &holder = m_backend.messages.channelMessagesProvider.get();
    co_await holder.load(channelId);
    if (!guard || holder.loadedKey() != channelId)
        co_return;
    const auto &messages = holder.state().messages;
    core::detach(m_deps.zone, m_backend.auth.userCacheProvider.get().fetchMany(authorsOf(messages)));
    core::detach(m_deps.zone, m_backend.messages.reactionsProvider.get().loadForMessages(idsOf(messages)));
}

QCoro::Task<> DashboardScreenState::openChannelRead(QString ownId, QString channelId)
{
    QPointer<DashboardScreenState> guard(this);
    auto &threshold = m_backend.messages.channelNewMessageThresholdProvider;
    auto &unread = m_backend.social.unreadChannelsProvider;
    auto &service = m_backend.social.unreadServiceProvider.get();
    if (unread.read().contains(channelId)) {
        // The dot goes at once; the backend's last-read time must be read
        // before the new mark replaces it.
        unread.get().markRead(channelId);
        std::optional<core::UtcTime> lastRead;
        std::exception_ptr failure;
        try {
            auto task = service.getChannelLastRead(ownId, channelId);
            lastRead = co_await task;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!guard)
            co_return;
        if (failure)
            m_deps.zone.report(failure);
        if (lastRead && m_backend.servers.selectedChannelIdProvider.read() == channelId)
            threshold.set(lastRead);
    } else {
        threshold.set(std::nullopt);
    }
    markChannelRead(channelId);
}

void DashboardScreenState::markChannelRead(const QString &channelId)
{
    const auto own = ownId();
    if (!own)
        return;
    core::detach(m_deps.zone, m_backend.social.unreadServiceProvider.get().markChannelRead(*own, channelId));
    m_backend.social.unreadChannelsProvider.get().markRead(channelId);
}

void DashboardScreenState::onFriendChanged(const std::optional<QString> &previous, const std::optional<QString> &next)
{
    if (previous && previous != next) {
        m_backend.messages.dmNewMessageThresholdProvider.set(std::nullopt);
        markDmRead(*previous);
    }
    if (next && next != previous)
        enterFriend(*next);
}

void DashboardScreenState::enterFriend(const QString &friendId)
{
    m_enteredFriend = friendId;
    m_backend.push.setActiveContext(std::nullopt, friendId);
    const auto own = ownId();
    if (!own)
        return;
    m_backend.messages.reactionsProvider.get().clear();
    core::detach(m_deps.zone, loadConversation(*own, friendId));
    subscribeToDms(friendId);
    core::detach(m_deps.zone, openConversationRead(*own, friendId));
}

QCoro::Task<> DashboardScreenState::loadConversation(QString ownId, QString friendId)
{
    QPointer<DashboardScreenState> guard(this);
    auto &holder = m_backend.messages.dmMessagesProvider.get();
    co_await holder.load(ownId, friendId);
    if (!guard || !holder.loadedKey() || holder.loadedKey()->friendId != friendId)
        co_return;
    const auto &messages = holder.state().messages;
    core::detach(m_deps.zone, m_backend.auth.userCacheProvider.get().fetchMany(authorsOf(messages)));
    core::detach(m_deps.zone, m_backend.messages.reactionsProvider.get().loadForMessages(idsOf(messages)));
}

QCoro::Task<> DashboardScreenState::openConversationRead(QString ownId, QString friendId)
{
    QPointer<DashboardScreenState> guard(this);
    auto &threshold = m_backend.messages.dmNewMessageThresholdProvider;
    auto &service = m_backend.social.unreadServiceProvider.get();
    if (m_backend.social.unreadDmsProvider.read().contains(friendId)) {
        m_backend.social.unreadDmsProvider.get().markRead(friendId);
        std::optional<core::UtcTime> lastRead;
        std::exception_ptr failure;
        try {
            auto task = service.getDmLastRead(ownId, friendId);
            lastRead = co_await task;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!guard)
            co_return;
        if (failure)
            m_deps.zone.report(failure);
        if (lastRead && m_backend.social.selectedFriendIdProvider.read() == friendId)
            threshold.set(lastRead);
    } else {
        threshold.set(std::nullopt);
    }
    markDmRead(friendId);
}

void DashboardScreenState::markDmRead(const QString &friendId)
{
    const auto own = ownId();
    if (!own)
        return;
    core::detach(m_deps.zone, m_backend.social.unreadServiceProvider.get().markDmRead(*own, friendId));
    m_backend.social.unreadDmsProvider.get().markRead(friendId);
}

void DashboardScreenState::cacheMemberProfiles()
{
    QJsonArray users;
    for (const QJsonObject &row : m_backend.servers.serverMembersProvider.read()) {
        const QJsonValue nested = row.value(QLatin1String("users"));
        if (nested.isObject())
            users.append(nested);
    }
    if (!users.isEmpty())
        m_backend.auth.userCacheProvider.get().bulkUpdateFromJson(users, ownId().value_or(QString()));
}

} // namespace quenli::ui::dashboard
