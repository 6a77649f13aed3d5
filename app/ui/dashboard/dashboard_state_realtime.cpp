// The real-time channels the main screen owns: six global ones for the
// screen's life and one pair for the open channel or conversation.

#include "ui/dashboard/dashboard_screen_state.h"

#include "core/error_zone.h"
#include "module/backend_session.h"
#include "supabase/realtime_channel.h"
#include "supabase/realtime_client.h"

#include <QTimer>

#include <algorithm>

namespace quenli::ui::dashboard {

using supabase::ChangeEvent;
using supabase::ChangeFilter;
using supabase::ChangePayload;
using supabase::ChannelStatus;
using supabase::FilterOp;

namespace {

const QString kMessages = QStringLiteral("messages");
const QString kDirectMessages = QStringLiteral("direct_messages");
const QString kReactions = QStringLiteral("message_reactions");

/// The text of a column, none when absent, null or not text.
std::optional<QString> textOf(const QJsonObject &row, QLatin1String column)
{
    const QJsonValue value = row.value(column);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

ChangeFilter equals(const QString &column, const QString &value)
{
    return ChangeFilter { column, FilterOp::Eq, value };
}

QCoro::Task<> fetchUser(providers::UserCacheNotifier *cache, QString userId)
{
    co_await cache->fetch(userId);
}

} // namespace

void DashboardScreenState::removeChannel(ChannelHandle &handle)
{
    if (handle)
        m_backend.client().realtime().removeChannel(handle);
    handle = nullptr;
}

void DashboardScreenState::removeChannelSubscriptions()
{
    removeChannel(m_messagesChannel);
    removeChannel(m_reactionsChannel);
}

void DashboardScreenState::removeDmSubscription()
{
    removeChannel(m_dmChannel);
    removeChannel(m_dmReactionsChannel);
}

void DashboardScreenState::subscribe(supabase::RealtimeChannel *channel)
{
    channel->subscribe([guard = QPointer<DashboardScreenState>(this)](const supabase::ChannelStatusEvent &event) {
        if (guard)
            guard->onChannelStatus(event);
    });
}

void DashboardScreenState::onChannelStatus(const supabase::ChannelStatusEvent &event)
{
    // Changes made while the connection was down were never delivered.
    if (event.status != ChannelStatus::Subscribed || !event.rejoined || m_catchUpScheduled)
        return;
    // Every channel rejoins after one drop: one catch-up for all of them.
    m_catchUpScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_catchUpScheduled = false;
        catchUpAfterRejoin();
    });
}

void DashboardScreenState::subscribeToUnread()
{
    removeChannel(m_unreadChannel);
    auto *channel = m_backend.client().realtime().channel(QStringLiteral("unread-global"));
    channel->onPostgresChanges(ChangeEvent::Insert, kMessages, std::nullopt,
        [this](const ChangePayload &change) { onChannelMessage(change.record); });
    channel->onPostgresChanges(ChangeEvent::Insert, kDirectMessages, std::nullopt,
        [this](const ChangePayload &change) { onDirectMessage(change.record); });
    m_unreadChannel = channel;
    subscribe(channel);
}

void DashboardScreenState::subscribeToFriendships()
{
    removeChannel(m_friendshipsChannel);
    const auto own = ownId();
    if (!own)
        return;
    auto *channel = m_backend.client().realtime().channel(QStringLiteral("friendships-") + *own);
    const auto refresh = [this](const ChangePayload &) {
        core::detach(m_deps.zone, m_backend.social.friendshipsProvider.get().refresh());
    };
    const QString table = QStringLiteral("friendships");
    channel->onPostgresChanges(ChangeEvent::All, table, equals(QStringLiteral("requester_id"), *own), refresh);
    channel->onPostgresChanges(ChangeEvent::All, table, equals(QStringLiteral("addressee_id"), *own), refresh);
    m_friendshipsChannel = channel;
    subscribe(channel);
}

void DashboardScreenState::subscribeToUserUpdates()
{
    removeChannel(m_usersChannel);
    auto *channel = m_backend.client().realtime().channel(QStringLiteral("users-realtime"));
    channel->onPostgresChanges(ChangeEvent::Update, QStringLiteral("users"), std::nullopt,
        [this](const ChangePayload &change) { onUserUpdated(change.record); });
    m_usersChannel = channel;
    subscribe(channel);
}

void DashboardScreenState::subscribeToMembership()
{
    removeChannel(m_membershipChannel);
    const auto own = ownId();
    if (!own)
        return;
    auto *channel = m_backend.client().realtime().channel(QStringLiteral("membership-realtime"));
    const QString members = QStringLiteral("server_members");
    const QString ownUserId = *own;
    channel->onPostgresChanges(
        ChangeEvent::Delete, members, std::nullopt, [this, ownUserId](const ChangePayload &change) {
            if (textOf(change.oldRecord, QLatin1String("user_id")) == ownUserId)
                onMembershipLost(textOf(change.oldRecord, QLatin1String("server_id")));
        });
    const auto joined = [this, ownUserId](const ChangePayload &change) {
        if (textOf(change.record, QLatin1String("user_id")) == ownUserId)
            core::detach(m_deps.zone, m_backend.servers.serversProvider.get().refresh());
    };
    channel->onPostgresChanges(ChangeEvent::Insert, members, std::nullopt, joined);
    channel->onPostgresChanges(ChangeEvent::Update, members, std::nullopt, joined);
    channel->onPostgresChanges(ChangeEvent::Delete, QStringLiteral("servers"), std::nullopt,
        [this](const ChangePayload &change) { onMembershipLost(textOf(change.oldRecord, QLatin1String("id"))); });
    m_membershipChannel = channel;
    subscribe(channel);
}

void DashboardScreenState::subscribeToOverrides()
{
    removeChannel(m_overridesChannel);
    auto *channel = m_backend.client().realtime().channel(QStringLiteral("overrides-realtime"));
    channel->onPostgresChanges(ChangeEvent::All, QStringLiteral("channel_permission_overrides"), std::nullopt,
        [this](const ChangePayload &) { core::detach(m_deps.zone, checkChannelVisibility()); });
    m_overridesChannel = channel;
    subscribe(channel);
}

void DashboardScreenState::subscribeToChannels()
{
    removeChannel(m_channelsChannel);
    auto *channel = m_backend.client().realtime().channel(QStringLiteral("channels-realtime"));
    channel->onPostgresChanges(
        ChangeEvent::All, QStringLiteral("channels"), std::nullopt, [this](const ChangePayload &) {
            core::detach(m_deps.zone, m_backend.servers.channelsProvider.get().refresh());
            core::detach(m_deps.zone, m_backend.servers.categoriesProvider.get().refresh());
        });
    channel->onPostgresChanges(ChangeEvent::Update, QStringLiteral("servers"), std::nullopt,
        [this](const ChangePayload &) { core::detach(m_deps.zone, refreshServersThenChannels()); });
    m_channelsChannel = channel;
    subscribe(channel);
}

void DashboardScreenState::resubscribeRealtime()
{
    subscribeToUnread();
    subscribeToFriendships();
    subscribeToUserUpdates();
    subscribeToMembership();
    subscribeToOverrides();
}

void DashboardScreenState::subscribeToMessages(const QString &channelId)
{
    removeChannelSubscriptions();
    removeDmSubscription();
    auto &realtime = m_backend.client().realtime();
    auto *messages = realtime.channel(QStringLiteral("messages-") + channelId);
    const ChangeFilter inChannel = equals(QStringLiteral("channel_id"), channelId);
    messages->onPostgresChanges(ChangeEvent::Insert, kMessages, inChannel, [this](const ChangePayload &change) {
        const auto message = models::Message::fromJson(change.record);
        m_backend.messages.channelMessagesProvider.get().addMessage(message);
        core::detach(m_deps.zone, fetchUser(&m_backend.auth.userCacheProvider.get(), message.userId));
    });
    messages->onPostgresChanges(ChangeEvent::Update, kMessages, inChannel, [this](const ChangePayload &change) {
        const auto message = models::Message::fromJson(change.record);
        m_backend.messages.channelMessagesProvider.get().updateMessage(message);
        auto &pinned = m_backend.messages.pinnedMessagesProvider.get();
        if (message.pinnedAt)
            pinned.addPinned(message);
        else
            pinned.removePinned(message.id);
    });
    messages->onPostgresChanges(ChangeEvent::Delete, kMessages, inChannel, [this](const ChangePayload &change) {
        if (const auto id = textOf(change.oldRecord, QLatin1String("id")))
            m_backend.messages.channelMessagesProvider.get().removeMessage(*id);
    });
    m_messagesChannel = messages;
    subscribe(messages);

    auto *reactions = realtime.channel(QStringLiteral("reactions-") + channelId);
    reactions->onPostgresChanges(ChangeEvent::Insert, kReactions, std::nullopt, [this](const ChangePayload &change) {
        const auto reaction = models::MessageReaction::fromJson(change.record);
        if (reaction.messageTable == kMessages)
            m_backend.messages.reactionsProvider.get().addReaction(reaction);
    });
    reactions->onPostgresChanges(ChangeEvent::Delete, kReactions, std::nullopt, [this](const ChangePayload &change) {
        const auto id = textOf(change.oldRecord, QLatin1String("id"));
        const auto messageId = textOf(change.oldRecord, QLatin1String("message_id"));
        if (id && messageId && textOf(change.oldRecord, QLatin1String("message_table")) == kMessages)
            m_backend.messages.reactionsProvider.get().removeReaction(*id, *messageId);
    });
    m_reactionsChannel = reactions;
    subscribe(reactions);
}

void DashboardScreenState::subscribeToDms(const QString &friendId)
{
    removeChannelSubscriptions();
    removeDmSubscription();
    const auto own = ownId();
    if (!own)
        return;
    const QString ownUserId = *own;
    const auto belongs = [ownUserId, friendId](const models::DirectMessage &message) {
        return (message.senderId == ownUserId && message.recipientId == friendId)
            || (message.senderId == friendId && message.recipientId == ownUserId);
    };
    auto &realtime = m_backend.client().realtime();
    auto *dms = realtime.channel(QStringLiteral("dms-") + friendId);
    dms->onPostgresChanges(
        ChangeEvent::Insert, kDirectMessages, std::nullopt, [this, belongs](const ChangePayload &change) {
            const auto message = models::DirectMessage::fromJson(change.record);
            if (!belongs(message))
                return;
            m_backend.messages.dmMessagesProvider.get().addMessage(message);
            core::detach(m_deps.zone, fetchUser(&m_backend.auth.userCacheProvider.get(), message.senderId));
        });
    dms->onPostgresChanges(
        ChangeEvent::Update, kDirectMessages, std::nullopt, [this, belongs](const ChangePayload &change) {
            const auto message = models::DirectMessage::fromJson(change.record);
            if (!belongs(message))
                return;
            m_backend.messages.dmMessagesProvider.get().updateMessage(message);
            auto &pinned = m_backend.messages.pinnedDmMessagesProvider.get();
            if (message.pinnedAt)
                pinned.addPinned(message);
            else
                pinned.removePinned(message.id);
        });
    dms->onPostgresChanges(ChangeEvent::Delete, kDirectMessages, std::nullopt, [this](const ChangePayload &change) {
        if (const auto id = textOf(change.oldRecord, QLatin1String("id")))
            m_backend.messages.dmMessagesProvider.get().removeMessage(*id);
    });
    m_dmChannel = dms;
    subscribe(dms);

    auto *reactions = realtime.channel(QStringLiteral("dm-reactions-") + friendId);
    reactions->onPostgresChanges(ChangeEvent::Insert, kReactions, std::nullopt, [this](const ChangePayload &change) {
        const auto reaction = models::MessageReaction::fromJson(change.record);
        if (reaction.messageTable == kDirectMessages)
            m_backend.messages.reactionsProvider.get().addReaction(reaction);
    });
    reactions->onPostgresChanges(ChangeEvent::Delete, kReactions, std::nullopt, [this](const ChangePayload &change) {
        const auto id = textOf(change.oldRecord, QLatin1String("id"));
        const auto messageId = textOf(change.oldRecord, QLatin1String("message_id"));
        if (id && messageId && textOf(change.oldRecord, QLatin1String("message_table")) == kDirectMessages)
            m_backend.messages.reactionsProvider.get().removeReaction(*id, *messageId);
    });
    m_dmReactionsChannel = reactions;
    subscribe(reactions);
}

void DashboardScreenState::onUserUpdated(const QJsonObject &row)
{
    const auto own = ownId();
    m_backend.auth.userCacheProvider.get().updateFromJson(row, own.value_or(QString()));
    // The own row carries the user's server order.
    if (own && textOf(row, QLatin1String("id")) == own)
        core::detach(m_deps.zone, m_backend.servers.serversProvider.get().refresh());
}

void DashboardScreenState::onMembershipLost(const std::optional<QString> &serverId)
{
    if (!serverId)
        return;
    auto &servers = m_backend.servers;
    const std::optional<QString> room = m_backend.voice.voiceChannelIdProvider.read();
    if (room) {
        const QList<models::Channel> &channels = servers.channelsProvider.read();
        const bool inThisServer = std::any_of(channels.cbegin(), channels.cend(),
            [&](const models::Channel &c) { return c.id == *room && c.serverId == *serverId; });
        if (inThisServer)
            leaveVoice();
    }
    if (servers.selectedServerIdProvider.read() == serverId) {
        servers.selectedServerIdProvider.set(std::nullopt);
        servers.selectedChannelIdProvider.set(std::nullopt);
    }
    core::detach(m_deps.zone, servers.serversProvider.get().refresh());
}

QCoro::Task<> DashboardScreenState::checkChannelVisibility()
{
    QPointer<DashboardScreenState> guard(this);
    const std::optional<QString> remembered = m_backend.servers.selectedChannelIdProvider.read();
    // The visible list is only right once the overrides have reloaded.
    std::exception_ptr failure;
    try {
        auto reload = m_backend.roles.serverChannelOverridesProvider.get().refresh();
        co_await reload;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard)
        co_return;
    if (failure)
        m_deps.zone.report(failure);
    if (!remembered)
        co_return;
    const QList<models::Channel> &visible = m_backend.permissions.visibleChannelsProvider.read();
    const bool stillVisible
        = std::any_of(visible.cbegin(), visible.cend(), [&](const models::Channel &c) { return c.id == *remembered; });
    if (stillVisible)
        co_return;
    if (m_backend.voice.voiceChannelIdProvider.read() == remembered)
        leaveVoice();
    m_backend.servers.selectedChannelIdProvider.set(std::nullopt);
}

QCoro::Task<> DashboardScreenState::refreshServersThenChannels()
{
    QPointer<DashboardScreenState> guard(this);
    auto &servers = m_backend.servers;
    co_await servers.serversProvider.get().refresh();
    if (!guard)
        co_return;
    core::detach(m_deps.zone, servers.channelsProvider.get().refresh());
    core::detach(m_deps.zone, servers.categoriesProvider.get().refresh());
}

} // namespace quenli::ui::dashboard
