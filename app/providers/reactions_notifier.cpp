#include "providers/reactions_notifier.h"

#include "services/message_service.h"

namespace quenli::providers {

namespace {

bool sameReaction(const models::MessageReaction &entry, const QString &userId, const QString &emoji)
{
    return entry.userId == userId && entry.emoji == emoji;
}

} // namespace

models::MessageReaction makeOptimisticReaction(const QString &messageId, const QString &messageTable,
    const QString &userId, const QString &emoji, core::UtcTime now)
{
    models::MessageReaction reaction;
    reaction.id = QStringLiteral("optimistic-") + messageId + QLatin1Char('-') + userId + QLatin1Char('-') + emoji;
    reaction.messageId = messageId;
    reaction.messageTable = messageTable;
    reaction.userId = userId;
    reaction.emoji = emoji;
    reaction.createdAt = now;
    return reaction;
}

ReactionsNotifier::ReactionsNotifier(services::MessageService &service)
    : m_service(service)
{
}

QCoro::Task<> ReactionsNotifier::loadForMessages(QStringList messageIds)
{
    if (messageIds.isEmpty())
        co_return;
    // Taken before the await and tested after it, so an answer that arrives once the notifier is
    // gone is dropped.
    auto alive = this->alive();
    auto task = m_service.fetchReactionsBatch(messageIds);
    const QList<models::MessageReaction> reactions = co_await task;
    if (!alive)
        co_return;
    ReactionMap loaded;
    // Every requested id starts with an empty list, so a message without reactions replaces its
    // old entry instead of keeping it.
    for (const QString &id : std::as_const(messageIds))
        loaded.insert(id, {});
    for (const models::MessageReaction &reaction : reactions)
        loaded[reaction.messageId].append(reaction);
    // The map is read after the await, so changes made to other messages during the request are
    // kept. For the requested ids the loaded lists win.
    ReactionMap next = state();
    for (auto it = loaded.cbegin(); it != loaded.cend(); ++it)
        next.insert(it.key(), it.value());
    publish(next);
}

void ReactionsNotifier::addReaction(const models::MessageReaction &reaction)
{
    QList<models::MessageReaction> list = state().value(reaction.messageId);
    const auto same = std::find_if(list.begin(), list.end(),
        [&](const models::MessageReaction &entry) { return sameReaction(entry, reaction.userId, reaction.emoji); });
    if (same != list.end())
        *same = reaction;
    else
        list.append(reaction);
    ReactionMap next = state();
    next.insert(reaction.messageId, list);
    publish(next);
}

void ReactionsNotifier::removeReaction(const QString &reactionId, const QString &messageId)
{
    // Without this test, next[messageId] would create an empty entry and the message would look
    // loaded.
    if (!state().contains(messageId))
        return;
    ReactionMap next = state();
    next[messageId].removeIf([&](const models::MessageReaction &entry) { return entry.id == reactionId; });
    publish(next);
}

void ReactionsNotifier::addOptimistic(const models::MessageReaction &reaction)
{
    const QList<models::MessageReaction> list = state().value(reaction.messageId);
    // A second optimistic entry would count the same user twice, so nothing is published.
    if (std::any_of(list.cbegin(), list.cend(),
            [&](const models::MessageReaction &entry) { return sameReaction(entry, reaction.userId, reaction.emoji); }))
        return;
    ReactionMap next = state();
    next[reaction.messageId].append(reaction);
    publish(next);
}

void ReactionsNotifier::removeOptimistic(const QString &messageId, const QString &userId, const QString &emoji)
{
    if (!state().contains(messageId))
        return;
    ReactionMap next = state();
    // Matches by user and emoji, so it also takes out a row that has already been confirmed.
    next[messageId].removeIf([&](const models::MessageReaction &entry) { return sameReaction(entry, userId, emoji); });
    publish(next);
}

void ReactionsNotifier::clear()
{
    publish(ReactionMap {});
}

} // namespace quenli::providers
