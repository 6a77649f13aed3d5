// What the main screen starts after its first frame, how it follows the
// window's focus and the application's state, how it catches up after a
// lost connection, and where toasts, banners and calls take the user.

#include "ui/dashboard/dashboard_screen_state.h"

#include "core/error_zone.h"
#include "module/backend_session.h"
#include "providers/notification_banner_notifier.h"
#include "services/push_service.h"
#include "services/update_service.h"

namespace quenli::ui::dashboard {

void DashboardScreenState::firstFrameDrawn()
{
    if (m_firstFrameDone)
        return;
    // Set before the work starts, so a repeated call cannot subscribe twice or start a second
    // update timer.
    m_firstFrameDone = true;
    subscribeToUnread();
    subscribeToFriendships();
    subscribeToUserUpdates();
    subscribeToMembership();
    subscribeToOverrides();
    subscribeToChannels();
    initPush();
    // Without a prompt nothing could ask the user.
    if (m_deps.updates && m_deps.updatePrompt)
        m_deps.updates->startPeriodicCheck(m_deps.updatePrompt);
    // Detached tasks run on without being awaited here, so the order of these two calls does not
    // mean the cleanup has finished before presence tracking begins.
    core::detach(m_deps.zone, m_backend.voice.voicePresenceObserverProvider.get().cleanupOwnStaleRow());
    if (const auto own = ownId())
        core::detach(m_deps.zone, trackPresence(*own));
}

// The tap callback and the focus state are handed over before initialize(), so both are in place
// once the service starts. The callback holds a QPointer because the push service belongs to the
// backend and may call it after this screen is gone. Without a signed-in user nothing is set up.
void DashboardScreenState::initPush()
{
    const auto own = ownId();
    if (!own)
        return;
    auto &push = m_backend.push;
    push.setTapCallback([guard = QPointer<DashboardScreenState>(this)](std::optional<QString> channelId,
                            std::optional<QString> friendId, std::optional<QString> serverId) {
        if (guard)
            guard->onNotificationTap(std::move(channelId), std::move(friendId), std::move(serverId));
    });
    push.setWindowFocused(m_isFocused);
    push.initialize(*own);
}

// The id is taken by value so that it lives in the coroutine frame; the caller's own copy ends
// while the task is still suspended. The screen may be destroyed during the wait, so the guard is
// checked before any member is touched again.
QCoro::Task<> DashboardScreenState::trackPresence(QString ownId)
{
    QPointer<DashboardScreenState> guard(this);
    co_await m_backend.presence.presenceServiceProvider.get().track(ownId);
    if (guard)
        storeOwnPresence();
}

void DashboardScreenState::storeOwnPresence()
{
    const auto &current = m_backend.auth.currentUserProvider.read();
    if (!current)
        return;
    auto &cache = m_backend.auth.userCacheProvider.get();
    // The cached profile is preferred, and the signed-in user's record is used only when the cache
    // has no entry. Only the status and the time are passed as changes to the copy that goes back
    // into the cache.
    const models::User user = cache.state()->value(current->id).value_or(*current);
    const auto status = m_backend.presence.presenceServiceProvider.get().currentStatus();
    cache.updateLocal(current->id, user.copyWith(status, m_deps.clock.now()));
}

void DashboardScreenState::userActivity()
{
    m_backend.presence.presenceServiceProvider.get().resetIdleTimer();
}

// The flag also decides in onIncomingCallChanged() whether a ringing call raises a desktop
// notification. Gaining focus marks the open conversation as read, since its messages are now in
// front of the user; losing focus marks nothing.
void DashboardScreenState::setFocused(bool focused)
{
    m_isFocused = focused;
    m_backend.push.setWindowFocused(focused);
    if (focused)
        markCurrentViewRead();
}

void DashboardScreenState::markCurrentViewRead()
{
    if (!ownId())
        return;
    if (const auto channel = m_backend.servers.selectedChannelIdProvider.read())
        markChannelRead(*channel);
    if (const auto friendId = m_backend.social.selectedFriendIdProvider.read())
        markDmRead(*friendId);
}

// The direct conversation reloads only when no server is selected, because a friend selection can
// remain set behind a server. With both a server and a friend selected, just the friendships and
// the open channel, if there is one, are reloaded.
void DashboardScreenState::refreshCurrentContent()
{
    auto &messages = m_backend.messages;
    core::detach(m_deps.zone, m_backend.social.friendshipsProvider.get().refresh());
    if (!m_backend.servers.selectedServerIdProvider.read() && m_backend.social.selectedFriendIdProvider.read()
        && ownId())
        core::detach(m_deps.zone, messages.dmMessagesProvider.get().softReload());
    if (m_backend.servers.selectedChannelIdProvider.read())
        core::detach(m_deps.zone, messages.channelMessagesProvider.get().softReload());
}

// Events missed while a channel was down are not replayed here; the unread lists are fetched again
// in addition to the open conversation.
void DashboardScreenState::catchUpAfterRejoin()
{
    refreshCurrentContent();
    core::detach(m_deps.zone, m_backend.social.unreadChannelsProvider.get().refresh());
    core::detach(m_deps.zone, m_backend.social.unreadDmsProvider.get().refresh());
}

// Acts on the state it is given without comparing it to the last one; moveTo() filters repeats
// before calling it. Inactive and Hidden change nothing, so presence and voice carry on while the
// window is minimised or in the tray.
void DashboardScreenState::lifecycleChanged(AppLifecycle state)
{
    auto &presence = m_backend.presence.presenceServiceProvider.get();
    switch (state) {
    case AppLifecycle::Detached:
        leaveVoice();
        core::detach(m_deps.zone, presence.pause());
        break;
    case AppLifecycle::Paused:
        // A call keeps the user present in the background.
        if (m_backend.voice.voiceChannelIdProvider.read())
            presence.backgroundWithCall();
        else
            core::detach(m_deps.zone, presence.pause());
        break;
    case AppLifecycle::Resumed: {
        core::detach(m_deps.zone, presence.resume());
        refreshCurrentContent();
        // The reload above fetches what was missed while away, and the renewed subscriptions
        // deliver what comes next.
        resubscribeRealtime();
        markCurrentViewRead();
        core::detach(m_deps.zone, m_backend.voice.callServiceProvider.get().refreshPendingCalls());
        core::detach(m_deps.zone, m_voiceService->retrackPresence());
        const auto own = ownId();
        if (own)
            storeOwnPresence();
        core::detach(m_deps.zone, m_backend.auth.userCacheProvider.get().refreshStatuses(own.value_or(QString())));
        break;
    }
    case AppLifecycle::Inactive:
    case AppLifecycle::Hidden:
        break;
    }
}

void DashboardScreenState::onPlatformLifecycle(platform::Lifecycle state)
{
    switch (state) {
    case platform::Lifecycle::Resumed:
        moveTo(AppLifecycle::Resumed);
        break;
    case platform::Lifecycle::Inactive:
        // Without a focused window Qt reports the application inactive, also
        // when the window went to the tray or was minimised.
        moveTo(
            !m_deps.window.isVisible() || m_deps.window.isMinimized() ? AppLifecycle::Hidden : AppLifecycle::Inactive);
        break;
    case platform::Lifecycle::Hidden:
        moveTo(AppLifecycle::Hidden);
        break;
    case platform::Lifecycle::Paused:
        moveTo(AppLifecycle::Paused);
        break;
    case platform::Lifecycle::Detached:
        moveTo(AppLifecycle::Detached);
        break;
    }
}

void DashboardScreenState::onMinimize()
{
    moveTo(AppLifecycle::Hidden);
}

// A window restored without focus stays in its current state here, and a later Resumed report from
// the platform completes the move. If both arrive, moveTo() drops the second.
void DashboardScreenState::onRestore()
{
    if (m_deps.window.isFocused())
        moveTo(AppLifecycle::Resumed);
}

void DashboardScreenState::moveTo(AppLifecycle state)
{
    // The new state is stored even when the handler is skipped, so the next comparison starts from
    // the right place. Minimising can report Hidden twice, from onMinimize() and from the
    // platform's inactive event, and only the first reaches lifecycleChanged().
    const AppLifecycle previous = std::exchange(m_appState, state);
    if (previous == state)
        return;
    // Focus moving between windows only goes inactive and back: the focus
    // handler covers it. Coming back from the background catches up.
    if (state == AppLifecycle::Resumed && previous == AppLifecycle::Inactive)
        return;
    lifecycleChanged(state);
}

void DashboardScreenState::onOnlineChanged(bool online)
{
    // Only the change from offline to online passes: repeated online reports and the loss of the
    // connection just update m_online.
    const bool wasOnline = std::exchange(m_online, online);
    if (wasOnline || !online)
        return;
    refreshCurrentContent();
    core::detach(m_deps.zone, m_backend.servers.serversProvider.get().refresh());
    core::detach(m_deps.zone, m_backend.social.friendshipsProvider.get().refresh());
}

void DashboardScreenState::onActiveCallFriendChanged(
    const std::optional<QString> &previous, const std::optional<QString> &next)
{
    // A call that begins opens the call view and one that ends closes it, overriding the user's
    // toggle. Going straight from one friend to another counts as neither and leaves the view as
    // it is.
    if (!previous && next)
        m_showCallView = true;
    else if (previous && !next)
        m_showCallView = false;
    else
        return;
    emit changed();
}

void DashboardScreenState::onIncomingCallChanged(
    const std::optional<models::Friendship> &previous, const std::optional<models::Friendship> &next)
{
    // Kept when the call goes away, because onIncomingCallJoined() needs it after the holder has
    // been emptied.
    if (next)
        m_lastIncomingCall = next;
    auto &push = m_backend.push;
    if (!previous && next) {
        // Focused, the in-window card shows the call instead.
        if (m_isFocused || !next->callCallerId)
            return;
        // The name falls back in steps: display name, then username when that is empty, then
        // "Someone" when the caller is not in the cache.
        const auto caller = m_backend.auth.userCacheProvider.read()->value(*next->callCallerId);
        QString name = QStringLiteral("Someone");
        if (caller)
            name = caller->displayName.isEmpty() ? caller->username : caller->displayName;
        const auto own = ownId();
        core::detach(m_deps.zone, push.showCallNotification(name, own ? next->friendId(*own) : QString(), next->id));
    } else if (previous && !next) {
        push.dismissCallNotification(previous->id);
    }
}

void DashboardScreenState::onNotificationTap(
    std::optional<QString> channelId, std::optional<QString> friendId, std::optional<QString> serverId)
{
    auto &servers = m_backend.servers;
    // A friend id wins over a server and channel, which count only as a pair. With a server id
    // alone the selection stays as it was, yet the drawers still close.
    if (friendId) {
        servers.selectedServerIdProvider.set(std::nullopt);
        servers.selectedChannelIdProvider.set(std::nullopt);
        m_backend.social.selectedFriendIdProvider.set(friendId);
    } else if (serverId && channelId) {
        // Returning to that server later opens this channel again.
        m_serverChannelMap.set(*serverId, *channelId);
        m_backend.social.selectedFriendIdProvider.set(std::nullopt);
        servers.selectedServerIdProvider.set(serverId);
        servers.selectedChannelIdProvider.set(channelId);
    }
    emit closeDrawersRequested();
}

// Follows the same precedence as onNotificationTap(), but does not write the server's channel to
// m_serverChannelMap itself.
void DashboardScreenState::onBannerTap(const providers::NotificationBannerData &banner)
{
    auto &servers = m_backend.servers;
    if (banner.friendId) {
        servers.selectedServerIdProvider.set(std::nullopt);
        servers.selectedChannelIdProvider.set(std::nullopt);
        m_backend.social.selectedFriendIdProvider.set(banner.friendId);
    } else if (banner.serverId && banner.channelId) {
        m_backend.social.selectedFriendIdProvider.set(std::nullopt);
        servers.selectedServerIdProvider.set(banner.serverId);
        servers.selectedChannelIdProvider.set(banner.channelId);
    }
    emit closeDrawersRequested();
}

void DashboardScreenState::onIncomingCallJoined()
{
    const auto own = ownId();
    // The card took the call off the incoming holder before it called back.
    const auto call = m_backend.voice.incomingCallProvider.read() ? m_backend.voice.incomingCallProvider.read()
                                                                  : m_lastIncomingCall;
    if (!own || !call)
        return;
    m_backend.servers.selectedServerIdProvider.set(std::nullopt);
    // friendId() is asked with the user's own id, since a friendship joins two users and the other
    // one is to be opened.
    m_backend.social.selectedFriendIdProvider.set(call->friendId(*own));
}

// The leave is started but not awaited, so the destructor and the Detached state do not block on
// it.
void DashboardScreenState::leaveVoice()
{
    if (m_voiceService)
        core::detach(m_deps.zone, m_voiceService->leave());
}

} // namespace quenli::ui::dashboard
