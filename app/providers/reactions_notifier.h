#pragma once

#include "core/utc_time.h"
#include "models/message_reaction.h"
#include "state/notifier.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QStringList>

namespace quenli::services {
class MessageService;
}

namespace quenli::providers {

/// Message id to its reactions in arrival order. A message whose reactions
/// were loaded and that has none maps to an empty list; one never loaded has no key.
using ReactionMap = QHash<QString, QList<models::MessageReaction>>;

/// The local stand-in for a reaction the backend has not confirmed yet:
/// id "optimistic-" + message id + "-" + user id + "-" + emoji.
models::MessageReaction makeOptimisticReaction(const QString &messageId, const QString &messageTable,
    const QString &userId, const QString &emoji, core::UtcTime now);

/// The reactions of the open conversation's messages. One user's one emoji
/// on a message counts once: the real row takes the place of its optimistic
/// stand-in. Every change copies the map current at that moment, so a feed
/// event between an optimistic change and the toggle's answer survives both.
class ReactionsNotifier : public state::Notifier<ReactionMap> {
public:
    explicit ReactionsNotifier(services::MessageService &service);

    /// Replaces the entries of these messages by the backend's, in one
    /// request; every requested id gets an entry. A failure changes nothing.
    [[nodiscard]] QCoro::Task<> loadForMessages(QStringList messageIds);
    /// A row the backend reports inserted.
    void addReaction(const models::MessageReaction &reaction);
    /// A row the backend reports deleted.
    void removeReaction(const QString &reactionId, const QString &messageId);
    /// Does nothing when the user already has that emoji on the message.
    void addOptimistic(const models::MessageReaction &reaction);
    /// Drops the user's emoji on the message, whatever the row's id.
    void removeOptimistic(const QString &messageId, const QString &userId, const QString &emoji);
    void clear();

private:
    services::MessageService &m_service;
};

} // namespace quenli::providers
