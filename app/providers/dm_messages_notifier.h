#pragma once

#include "models/message.h"
#include "providers/conversation_notifier.h"
#include "providers/dm_pair.h"

namespace quenli::providers {

/// The messages of the open direct-message conversation, oldest first.
class DmMessagesNotifier : public ConversationNotifier<models::DirectMessage, DmPair> {
public:
    DmMessagesNotifier(services::MessageService &service, PageFollowUp followUp = {});

    /// Makes the pair the open conversation, as the channel holder's load does.
    [[nodiscard]] QCoro::Task<> load(QString userId, QString friendId);

protected:
    [[nodiscard]] QCoro::Task<QList<models::DirectMessage>> fetchPage(
        DmPair pair, std::optional<services::MessageCursor> before) override;
    /// The feed's handler passes only messages of the open pair.
    bool belongs(const models::DirectMessage &) const override { return true; }
};

} // namespace quenli::providers
