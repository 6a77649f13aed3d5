#pragma once

#include "models/message.h"
#include "providers/conversation_notifier.h"

namespace quenli::providers {

/// The messages of the open channel (one at a time), oldest first.
class ChannelMessagesNotifier : public ConversationNotifier<models::Message, QString> {
public:
    ChannelMessagesNotifier(services::MessageService &service, PageFollowUp followUp = {});

    /// Makes `channelId` the open channel: empties the list at once, then
    /// fetches its newest page. A failure clears `isLoading` and reaches the caller.
    [[nodiscard]] QCoro::Task<> load(QString channelId);

protected:
    [[nodiscard]] QCoro::Task<QList<models::Message>> fetchPage(
        QString channelId, std::optional<services::MessageCursor> before) override;
    bool belongs(const models::Message &message) const override;
};

} // namespace quenli::providers
