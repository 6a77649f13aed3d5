/*
 * Carries out the steps in which server channels and direct conversations differ when
 * ConversationFlow enters, loads, reads and follows them. Loading fills a message holder; the
 * handlers bound by openFeeds then parse each changed row and apply it to that same holder, to the
 * pinned messages or to the reactions. The handlers keep plain pointers to the session and the
 * error zone, so both must outlive the open feeds.
 */
#include "flows/conversation_traits.h"

#include "core/error_zone.h"
#include "core/json_row.h"
#include "supabase/realtime_channel.h"

#include <algorithm>

namespace quenli::flows {

using supabase::ChangeEvent;
using supabase::ChangeFilter;
using supabase::ChangePayload;

namespace {

// Serves twice: as the table to follow, and as the value compared with a reaction's message_table.
// The same holds for kDirectMessages.
const QString kMessages = QStringLiteral("messages");
const QString kDirectMessages = QStringLiteral("direct_messages");
const QString kReactions = QStringLiteral("message_reactions");

// The id is taken by value because the task runs detached: the coroutine keeps its own copy after
// the handler's message is gone.
QCoro::Task<> fetchUser(providers::UserCacheNotifier *cache, QString userId)
{
    co_await cache->fetch(userId);
}

/// Reactions of the messages of one table; the feed carries every table's.
void bindReactions(const FlowContext &context, supabase::RealtimeChannel &channel, const QString &messageTable)
{
    // The handlers run after this function has returned, so they capture the session pointer and a
    // copy of the table name, not the context reference.
    module::BackendSession *backend = &context.backend;
    channel.onPostgresChanges(
        ChangeEvent::Insert, kReactions, std::nullopt, [backend, messageTable](const ChangePayload &change) {
            const auto reaction = models::MessageReaction::fromJson(change.record);
            // With a channel and a direct conversation both followed, each reaction can arrive at
            // both bindings; this test lets only the one for its own table add it.
            if (reaction.messageTable == messageTable)
                backend->messages().reactionsProvider.get().addReaction(reaction);
        });
    channel.onPostgresChanges(
        ChangeEvent::Delete, kReactions, std::nullopt, [backend, messageTable](const ChangePayload &change) {
            // A deleted row is described by the old record alone. If its id, message id or table
            // is absent, the change is ignored.
            const auto id = core::textIn(change.oldRecord, u"id");
            const auto messageId = core::textIn(change.oldRecord, u"message_id");
            if (id && messageId && core::textIn(change.oldRecord, u"message_table") == messageTable)
                backend->messages().reactionsProvider.get().removeReaction(*id, *messageId);
        });
}

} // namespace

// False makes ConversationFlow::enter skip loading and the feeds, while the read mark is still
// handled. A selection restored before the channel list has arrived is not found here, and so its
// messages are loaded.
bool ChannelTraits::hasMessages(const FlowContext &context, const QString &key)
{
    const QList<models::Channel> &visible = context.backend.permissions().visibleChannelsProvider.read();
    const auto found
        = std::find_if(visible.cbegin(), visible.cend(), [&](const models::Channel &c) { return c.id == key; });
    return found == visible.cend() || found->type == models::ChannelType::Text;
}

void ChannelTraits::setActive(const FlowContext &context, const QString &key)
{
    // The position tells the two kinds apart: channel first, friend second, with the other one
    // left empty.
    context.backend.push().setActiveContext(key, std::nullopt);
}

QCoro::Task<bool> ChannelTraits::load(module::BackendSession &backend, QString, QString key)
{
    auto &holder = backend.messages().channelMessagesProvider.get();
    co_await holder.load(key);
    // Another load may have taken over during the wait. If A is opened and then B, and B is the
    // loaded key when A's call resumes, A gives false and ConversationFlow::load fetches no
    // authors or reactions for it.
    co_return holder.loadedKey() == key;
}

const QList<models::Message> &ChannelTraits::loaded(module::BackendSession &backend)
{
    // Refers into the holder's state, so go through the list before awaiting or changing the
    // holder, as ConversationFlow::load does.
    return backend.messages().channelMessagesProvider.get().state().messages;
}

QCoro::Task<std::optional<core::UtcTime>> ChannelTraits::lastRead(
    module::BackendSession &backend, QString ownId, QString key)
{
    co_return co_await backend.social().unreadServiceProvider.get().getChannelLastRead(ownId, key);
}

// ConversationFlow::markRead starts this detached and clears the local unread entry without
// waiting for it, hence the ids by value.
QCoro::Task<> ChannelTraits::storeRead(module::BackendSession &backend, QString ownId, QString key)
{
    co_await backend.social().unreadServiceProvider.get().markChannelRead(ownId, key);
}

void ChannelTraits::openFeeds(const FlowContext &context, ConversationFeeds &feeds, const QString &, const QString &key)
{
    module::BackendSession *backend = &context.backend;
    core::ErrorZone *zone = &context.zone;
    // The insert and update handlers do not compare the channel id themselves; they rely on this
    // filter to keep other channels' rows out of the holder.
    const ChangeFilter inChannel { QStringLiteral("channel_id"), supabase::FilterOp::Eq, key };
    const auto bindMessages = [backend, zone, inChannel](supabase::RealtimeChannel &channel) {
        channel.onPostgresChanges(
            ChangeEvent::Insert, kMessages, inChannel, [backend, zone](const ChangePayload &change) {
                const auto message = models::Message::fromJson(change.record);
                backend->messages().channelMessagesProvider.get().addMessage(message);
                // The message is already in the holder at this point; the author's profile follows
                // on its own and does not hold it up.
                core::detach(*zone, fetchUser(&backend->auth().userCacheProvider.get(), message.userId));
            });
        channel.onPostgresChanges(ChangeEvent::Update, kMessages, inChannel, [backend](const ChangePayload &change) {
            const auto message = models::Message::fromJson(change.record);
            backend->messages().channelMessagesProvider.get().updateMessage(message);
            // The handler does not look at which column changed, so each update settles the pin
            // state from pinnedAt. Editing a message that was never pinned therefore also calls
            // removePinned.
            auto &pinned = backend->messages().pinnedMessagesProvider.get();
            if (message.pinnedAt)
                pinned.addPinned(message);
            else
                pinned.removePinned(message.id);
        });
        channel.onPostgresChanges(ChangeEvent::Delete, kMessages, inChannel, [backend](const ChangePayload &change) {
            if (const auto id = core::textIn(change.oldRecord, u"id"))
                backend->messages().channelMessagesProvider.get().removeMessage(*id);
        });
    };
    // The reaction binding captures the context by reference, so the caller's context must still
    // exist when the feed is bound; ConversationFlow passes its own member.
    feeds.open(QStringLiteral("messages-") + key, bindMessages, QStringLiteral("reactions-") + key,
        [&context](supabase::RealtimeChannel &channel) { bindReactions(context, channel, kMessages); });
}

void DirectTraits::setActive(const FlowContext &context, const QString &key)
{
    context.backend.push().setActiveContext(std::nullopt, key);
}

QCoro::Task<bool> DirectTraits::load(module::BackendSession &backend, QString ownId, QString key)
{
    auto &holder = backend.messages().dmMessagesProvider.get();
    co_await holder.load(ownId, key);
    // The loaded key is a record here, and may be empty, so it is tested before its friend id is
    // compared.
    co_return holder.loadedKey() && holder.loadedKey()->friendId == key;
}

const QList<models::DirectMessage> &DirectTraits::loaded(module::BackendSession &backend)
{
    return backend.messages().dmMessagesProvider.get().state().messages;
}

QCoro::Task<std::optional<core::UtcTime>> DirectTraits::lastRead(
    module::BackendSession &backend, QString ownId, QString key)
{
    co_return co_await backend.social().unreadServiceProvider.get().getDmLastRead(ownId, key);
}

QCoro::Task<> DirectTraits::storeRead(module::BackendSession &backend, QString ownId, QString key)
{
    co_await backend.social().unreadServiceProvider.get().markDmRead(ownId, key);
}

void DirectTraits::openFeeds(
    const FlowContext &context, ConversationFeeds &feeds, const QString &ownId, const QString &key)
{
    module::BackendSession *backend = &context.backend;
    core::ErrorZone *zone = &context.zone;
    // The feed carries every direct message the user may read: keep this pair's.
    const auto belongs = [ownId, key](const models::DirectMessage &message) {
        // Both directions count. For own id u1 and friend u2, messages u1 to u2 and u2 to u1 pass,
        // while u3 to u1 is dropped.
        return (message.senderId == ownId && message.recipientId == key)
            || (message.senderId == key && message.recipientId == ownId);
    };
    const auto bindMessages = [backend, zone, belongs](supabase::RealtimeChannel &channel) {
        // A filter like the channel's compares one column with one value, which cannot express a
        // pair in either direction, so rows arrive unfiltered and belongs() sorts them out.
        channel.onPostgresChanges(
            ChangeEvent::Insert, kDirectMessages, std::nullopt, [backend, zone, belongs](const ChangePayload &change) {
                const auto message = models::DirectMessage::fromJson(change.record);
                if (!belongs(message))
                    return;
                backend->messages().dmMessagesProvider.get().addMessage(message);
                // The sender may be the user, since messages sent from here or from another device
                // pass belongs() too.
                core::detach(*zone, fetchUser(&backend->auth().userCacheProvider.get(), message.senderId));
            });
        channel.onPostgresChanges(
            ChangeEvent::Update, kDirectMessages, std::nullopt, [backend, belongs](const ChangePayload &change) {
                const auto message = models::DirectMessage::fromJson(change.record);
                if (!belongs(message))
                    return;
                backend->messages().dmMessagesProvider.get().updateMessage(message);
                // As with channels, pinnedAt alone decides. The belongs() test above also keeps
                // other conversations' pins out of this list.
                auto &pinned = backend->messages().pinnedDmMessagesProvider.get();
                if (message.pinnedAt)
                    pinned.addPinned(message);
                else
                    pinned.removePinned(message.id);
            });
        channel.onPostgresChanges(
            ChangeEvent::Delete, kDirectMessages, std::nullopt, [backend](const ChangePayload &change) {
                // Only the id is read from the old record, so belongs() cannot be asked. Deletions
                // from other conversations reach removeMessage as well, with ids the holder need
                // not have.
                if (const auto id = core::textIn(change.oldRecord, u"id"))
                    backend->messages().dmMessagesProvider.get().removeMessage(*id);
            });
    };
    // The "dms-" and "dm-reactions-" prefixes keep these feed names apart from those of a channel.
    feeds.open(QStringLiteral("dms-") + key, bindMessages, QStringLiteral("dm-reactions-") + key,
        [&context](supabase::RealtimeChannel &channel) { bindReactions(context, channel, kDirectMessages); });
}

} // namespace quenli::flows
