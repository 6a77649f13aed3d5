/*
 * Builds the pinned messages panel for either a channel or a direct conversation, the choice being
 * fixed when the panel is made. A refresh reads the matching pinned provider, the user cache and
 * the signed-in user into the panel's model, and a load is started one event-loop turn later.
 * Unpinning runs the other way: first the message service, then the pinned list, then the open
 * conversation.
 */
#include "ui/dashboard/panel_wiring.h"

#include "core/clock.h"
#include "core/error_zone.h"
#include "core/errors.h"
#include "providers/auth_providers.h"
#include "providers/message_providers.h"
#include "providers/permission_providers.h"
#include "providers/presence_providers.h"
#include "providers/server_providers.h"
#include "providers/social_providers.h"
#include "state/verbs.h"
#include "ui/messages/pinned_messages_panel.h"
#include "ui/refresh_on.h"

#include <QTimer>

#include <memory>

namespace quenli::ui::dashboard {

namespace {

// Works for both message types. The sender is passed in because they name that field differently.
template <class Message> messages::PinnedEntry pinnedEntry(const Message &message, const QString &senderId)
{
    return { message.id, senderId, message.content, message.createdAt };
}

template <class Pinned> messages::PinnedPanelInputs pinnedInputs(const Pinned &pinned, const panels::PanelDeps &deps)
{
    messages::PinnedPanelInputs inputs;
    inputs.loading = pinned.isLoading;
    const auto users = deps.auth.userCacheProvider.read();
    for (const auto &message : pinned.messages) {
        // Decided at compile time, so each branch only has to be valid for its own message type.
        if constexpr (std::is_same_v<std::decay_t<decltype(message)>, models::DirectMessage>)
            inputs.pinned.append(pinnedEntry(message, message.senderId));
        else
            inputs.pinned.append(pinnedEntry(message, message.userId));
        const QString &sender = inputs.pinned.last().senderId;
        // A sender missing from the cache still gets an entry, only without a user. The refresh on
        // the cache fills it in once the user arrives.
        if (auto user = users ? users->value(sender) : std::nullopt)
            inputs.senders.insert(sender, *user);
    }
    if (users) {
        for (const QString &id : users->ids()) {
            if (const auto user = users->value(id))
                inputs.usersByUsername.insert(user->username, *user);
        }
    }
    inputs.signedIn = deps.auth.currentUserProvider.read() != nullptr;
    // Read once per model, so all entries are measured against the same moment, which moves on
    // only with the next refresh.
    inputs.now = core::SystemClock().now();
    return inputs;
}

// The open conversation's row loses its pin mark too.
template <class Conversation> void dropPinMark(Conversation &conversation, const QString &messageId)
{
    // A copy, because updateMessage below changes the conversation's messages while the loop is
    // still walking through them.
    const auto held = conversation.read().messages;
    for (const auto &message : held) {
        if (message.id == messageId)
            conversation.get().updateMessage(message.withoutPin());
    }
}

// Waits for the service before touching local state. If the call throws, the two steps after it
// are skipped: the message stays in the pinned list and keeps its mark, and the error goes to the
// caller of the action.
QCoro::Task<> unpinMessage(panels::PanelDeps deps, bool isDm, QString messageId)
{
    auto &messages = deps.messages;
    if (isDm) {
        auto task = messages.messageServiceProvider.get().unpinDirectMessage(messageId);
        co_await task;
        messages.pinnedDmMessagesProvider.get().removePinned(messageId);
        dropPinMark(messages.dmMessagesProvider, messageId);
    } else {
        auto task = messages.messageServiceProvider.get().unpinMessage(messageId);
        co_await task;
        messages.pinnedMessagesProvider.get().removePinned(messageId);
        dropPinMark(messages.channelMessagesProvider, messageId);
    }
}

} // namespace

messages::PinnedMessagesPanel *makePinnedPanel(
    panels::PanelDeps deps, std::optional<QString> dmFriendId, QWidget *parent)
{
    const bool isDm = dmFriendId.has_value();
    messages::PinnedPanelActions actions;
    actions.unpin = [deps, isDm](QString messageId) { return unpinMessage(deps, isDm, std::move(messageId)); };
    actions.zone = &deps.zone;
    actions.showProfile = deps.showUserProfile;
    auto *panel = new messages::PinnedMessagesPanel(deps.theme, std::move(actions), parent);
    auto refresh = [panel, deps, isDm] {
        panel->setModel(
            messages::pinnedPanelFor(isDm ? pinnedInputs(deps.messages.pinnedDmMessagesProvider.read(), deps)
                                          : pinnedInputs(deps.messages.pinnedMessagesProvider.read(), deps)));
    };
    // Only the provider of the panel's own kind is followed; changes to the other pinned list
    // don't concern it.
    if (isDm)
        refreshOn(panel, refresh, deps.messages.pinnedDmMessagesProvider, deps.auth.userCacheProvider,
            deps.auth.currentUserProvider);
    else
        refreshOn(panel, refresh, deps.messages.pinnedMessagesProvider, deps.auth.userCacheProvider,
            deps.auth.currentUserProvider);
    // The first model shows what the holder held; the load follows.
    QTimer::singleShot(0, panel, [deps, dmFriendId] {
        // The panel is the timer's context object, so nothing is loaded if it is destroyed before
        // the timer fires. A direct conversation needs both user ids, so nothing is loaded while
        // signed out.
        if (dmFriendId) {
            const auto &me = deps.auth.currentUserProvider.read();
            if (me)
                core::detach(deps.zone, deps.messages.pinnedDmMessagesProvider.get().load(me->id, *dmFriendId));
            return;
        }
        // Unlike the friend, the channel is read when the timer fires, so the load is for the
        // channel selected then, and is left out if there is none.
        const auto &channelId = deps.servers.selectedChannelIdProvider.read();
        if (channelId)
            core::detach(deps.zone, deps.messages.pinnedMessagesProvider.get().load(*channelId));
    });
    return panel;
}

} // namespace quenli::ui::dashboard
