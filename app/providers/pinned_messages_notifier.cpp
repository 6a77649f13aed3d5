/*
 * Joins the shared pinned-list loading to the message service: each load passes its key to the
 * inherited loadPinned, which calls back into the fetchPinned override and publishes the reply.
 */
#include "providers/pinned_messages_notifier.h"

namespace quenli::providers {

QCoro::Task<> PinnedMessagesNotifier::load(QString channelId)
{
    co_await loadPinned(channelId);
}

QCoro::Task<QList<models::Message>> PinnedMessagesNotifier::fetchPinned(QString channelId)
{
    return m_service.fetchPinnedMessages(channelId);
}

QCoro::Task<> PinnedDmMessagesNotifier::load(QString userId, QString friendId)
{
    DmPair pair;
    pair.userId = userId;
    pair.friendId = friendId;
    co_await loadPinned(pair);
}

QCoro::Task<QList<models::DirectMessage>> PinnedDmMessagesNotifier::fetchPinned(DmPair pair)
{
    return m_service.fetchPinnedDirectMessages(pair.userId, pair.friendId);
}

} // namespace quenli::providers
