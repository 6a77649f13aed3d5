/*
 * Ties the shared conversation logic to channels: the key is a channel id, which selects the pages
 * to fetch and decides which messages from the feed are taken in.
 */
#include "providers/channel_messages_notifier.h"

namespace quenli::providers {

ChannelMessagesNotifier::ChannelMessagesNotifier(services::MessageService &service, PageFollowUp followUp)
    : ConversationNotifier(service, std::move(followUp))
{
}

QCoro::Task<> ChannelMessagesNotifier::load(QString channelId)
{
    co_await loadConversation(channelId);
}

QCoro::Task<QList<models::Message>> ChannelMessagesNotifier::fetchPage(
    QString channelId, std::optional<services::MessageCursor> before)
{
    return m_service.fetchMessages(channelId, before);
}

bool ChannelMessagesNotifier::belongs(const models::Message &message) const
{
    // Before the first load there is no key, so no message belongs.
    return loadedKey() && message.channelId == *loadedKey();
}

} // namespace quenli::providers
