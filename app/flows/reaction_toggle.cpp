/*
 * Flips one user's emoji on a message, first in the local reaction holder and then through the
 * message service. A key for the message and emoji stays in a shared set while the request runs,
 * which turns a repeated click into a no-op. After the await, the coroutine works only with its
 * locals and its by-value request, since the toggle object may be gone by then. A failure starts a
 * reload and is then rethrown to the caller.
 */
#include "flows/reaction_toggle.h"

#include "core/error_zone.h"
#include "providers/message_providers.h"

#include <exception>

namespace quenli::flows {

namespace {

QString pendingKey(const QString &messageId, const QString &emoji)
{
    // The separator keeps different pairs apart: without it "a" with "bc" and "ab" with "c" would
    // share one key.
    return messageId + QLatin1Char('\n') + emoji;
}

} // namespace

ReactionToggle::ReactionToggle(providers::MessageProviders &messages, core::ErrorZone &zone)
    : m_messages(messages)
    , m_zone(zone)
{
}

QCoro::Task<> ReactionToggle::toggle(ReactionRequest request)
{
    const QString key = pendingKey(request.messageId, request.emoji);
    if (m_pending->contains(key))
        co_return;
    // The holders outlive any view; this object may not, so nothing below touches it.
    const std::shared_ptr<QSet<QString>> pending = m_pending;
    providers::MessageProviders &messages = m_messages;
    core::ErrorZone &zone = m_zone;
    // Nothing suspends between the lookup above and this insert, so a second click on the same
    // thread finds the key already there.
    pending->insert(key);

    auto &reactions = messages.reactionsProvider.get();
    const providers::ReactionMap &held = reactions.state();
    // Read before the optimistic change, so it tells whether the message had an entry of its own
    // beforehand.
    const bool loaded = held.contains(request.messageId);
    // A message without an entry yields an empty list, so the click is taken as an addition; the
    // reload at the end corrects that guess if it was wrong.
    const QList<models::MessageReaction> current = held.value(request.messageId);
    const bool mine = std::any_of(current.cbegin(), current.cend(), [&](const models::MessageReaction &reaction) {
        return reaction.userId == request.userId && reaction.emoji == request.emoji;
    });
    if (mine)
        reactions.removeOptimistic(request.messageId, request.userId, request.emoji);
    else
        reactions.addOptimistic(providers::makeOptimisticReaction(
            request.messageId, request.messageTable, request.userId, request.emoji, request.now));

    // The exception is kept rather than left to escape, so that the key is released and the reload
    // started on the failure path too.
    std::exception_ptr failure;
    try {
        auto sent = messages.messageServiceProvider.get().toggleReaction(
            request.emoji, request.messageId, request.messageTable, request.userId);
        co_await sent;
    } catch (...) {
        failure = std::current_exception();
    }
    // Released before the reload starts, so the user can click again without waiting for it.
    pending->remove(key);
    // A refusal, or a guess made without the message's stored reactions:
    // the backend's rows replace what is shown.
    if (failure || !loaded) {
        const QStringList ids { request.messageId };
        // The reload is not awaited: the caller gets the result or the exception without waiting
        // for the fresh rows.
        core::detach(zone, messages.reactionsProvider.get().loadForMessages(ids));
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace quenli::flows
