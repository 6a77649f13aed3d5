/*
 * Supplies the key type and the fetch for channel pins and for direct-message pins, leaving the
 * list, the loading flag and the stale-reply check to the shared base.
 */
#pragma once

#include "models/message.h"
#include "providers/dm_pair.h"
#include "providers/pinned_notifier.h"
#include "services/message_service.h"

namespace quenli::providers {

/// The pinned messages of the open channel.
class PinnedMessagesNotifier : public PinnedNotifier<models::Message, QString> {
public:
    explicit PinnedMessagesNotifier(services::MessageService &service)
        : m_service(service)
    {
    }

    // A failed fetch is rethrown to the awaiting caller, after an empty list is published if this
    // load is still the latest.
    [[nodiscard]] QCoro::Task<> load(QString channelId);

protected:
    [[nodiscard]] QCoro::Task<QList<models::Message>> fetchPinned(QString channelId) override;

private:
    // Held by reference, so the service must outlive this notifier.
    services::MessageService &m_service;
};

/// The pinned messages of the open direct-message conversation.
class PinnedDmMessagesNotifier : public PinnedNotifier<models::DirectMessage, DmPair> {
public:
    explicit PinnedDmMessagesNotifier(services::MessageService &service)
        : m_service(service)
    {
    }

    [[nodiscard]] QCoro::Task<> load(QString userId, QString friendId);

protected:
    [[nodiscard]] QCoro::Task<QList<models::DirectMessage>> fetchPinned(DmPair pair) override;

private:
    services::MessageService &m_service;
};

} // namespace quenli::providers
