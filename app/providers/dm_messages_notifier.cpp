/*
 * Opens a direct-message conversation by packing both user ids into the DmPair that the base class
 * works with. The fetchPage() override unpacks such a pair for the message service, passing the
 * page cursor on.
 */
#include "providers/dm_messages_notifier.h"

namespace quenli::providers {

DmMessagesNotifier::DmMessagesNotifier(services::MessageService &service, PageFollowUp followUp)
    : ConversationNotifier(service, std::move(followUp))
{
}

QCoro::Task<> DmMessagesNotifier::load(QString userId, QString friendId)
{
    DmPair pair;
    pair.userId = userId;
    pair.friendId = friendId;
    co_await loadConversation(pair);
}

QCoro::Task<QList<models::DirectMessage>> DmMessagesNotifier::fetchPage(
    DmPair pair, std::optional<services::MessageCursor> before)
{
    return m_service.fetchDirectMessages(pair.userId, pair.friendId, before);
}

} // namespace quenli::providers
