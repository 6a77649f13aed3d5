#pragma once

#include "flows/flow_context.h"
#include "flows/realtime_feeds.h"
#include "models/message.h"
#include "module/backend_session.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace quenli::flows {

/// What differs between a server channel (keyed by channel id) and a
/// direct conversation (keyed by the friend's users.id) when it is entered,
/// loaded, read and followed.
struct ChannelTraits {
    using Message = models::Message;
    /// Entering needs no signed-in user (reading it does).
    static constexpr bool kNeedsOwnUser = false;

    static auto &selected(module::BackendSession &backend) { return backend.servers().selectedChannelIdProvider; }
    static auto &threshold(module::BackendSession &backend)
    {
        return backend.messages().channelNewMessageThresholdProvider;
    }
    static auto &unread(module::BackendSession &backend) { return backend.social().unreadChannelsProvider; }
    /// Voice channels have no messages; a channel not (yet) listed counts as text.
    static bool hasMessages(const FlowContext &context, const QString &key);
    static void setActive(const FlowContext &context, const QString &key);
    /// Loads the conversation; true when it is still the loaded one afterwards.
    [[nodiscard]] static QCoro::Task<bool> load(module::BackendSession &backend, QString ownId, QString key);
    static const QList<Message> &loaded(module::BackendSession &backend);
    static QString authorOf(const Message &message) { return message.userId; }
    [[nodiscard]] static QCoro::Task<std::optional<core::UtcTime>> lastRead(
        module::BackendSession &backend, QString ownId, QString key);
    [[nodiscard]] static QCoro::Task<> storeRead(module::BackendSession &backend, QString ownId, QString key);
    static void openFeeds(
        const FlowContext &context, ConversationFeeds &feeds, const QString &ownId, const QString &key);
};

struct DirectTraits {
    using Message = models::DirectMessage;
    static constexpr bool kNeedsOwnUser = true;

    static auto &selected(module::BackendSession &backend) { return backend.social().selectedFriendIdProvider; }
    static auto &threshold(module::BackendSession &backend) { return backend.messages().dmNewMessageThresholdProvider; }
    static auto &unread(module::BackendSession &backend) { return backend.social().unreadDmsProvider; }
    static bool hasMessages(const FlowContext &, const QString &) { return true; }
    static void setActive(const FlowContext &context, const QString &key);
    [[nodiscard]] static QCoro::Task<bool> load(module::BackendSession &backend, QString ownId, QString key);
    static const QList<Message> &loaded(module::BackendSession &backend);
    static QString authorOf(const Message &message) { return message.senderId; }
    [[nodiscard]] static QCoro::Task<std::optional<core::UtcTime>> lastRead(
        module::BackendSession &backend, QString ownId, QString key);
    [[nodiscard]] static QCoro::Task<> storeRead(module::BackendSession &backend, QString ownId, QString key);
    static void openFeeds(
        const FlowContext &context, ConversationFeeds &feeds, const QString &ownId, const QString &key);
};

} // namespace quenli::flows
