// What the main screen starts after its first frame, how it follows the
// window's focus and the application's state, how it catches up after a
// lost connection, and where toasts, banners and calls take the user.

#include "flows/dashboard_flow.h"

#include "core/error_zone.h"
#include "flows/app_presence.h"
#include "flows/conversation_flow.h"
#include "flows/realtime_feeds.h"
#include "flows/selection_memory.h"
#include "module/backend_session.h"
#include "providers/notification_banner_notifier.h"
#include "services/update_service.h"

#include <utility>

namespace quenli::flows {

void DashboardFlow::firstFrameDrawn()
{
    if (m_firstFrameDone)
        return;
    // Also read by onOnlineChanged(), which leaves presence alone until this is set.
    m_firstFrameDone = true;
    m_globalFeeds->openAll();
    initPush();
    // Without a prompt nothing could ask the user.
    if (m_deps.updates && m_deps.updatePrompt)
        m_deps.updates->startPeriodicCheck(m_deps.updatePrompt);
    core::detach(m_deps.zone, m_backend.voice().voicePresenceObserverProvider.get().cleanupOwnStaleRow());
    // Signed out, there is nobody to track.
    if (const auto own = ownId())
        m_presence->track(*own);
}

// Does nothing when signed out. The tap callback and the focus state are handed over before
// initialize(), so both are in place when push starts.
void DashboardFlow::initPush()
{
    const auto own = ownId();
    if (!own)
        return;
    auto &push = m_backend.push();
    push.setTapCallback([guard = QPointer<DashboardFlow>(this)](std::optional<QString> channelId,
                            std::optional<QString> friendId, std::optional<QString> serverId) {
        if (guard)
            guard->onNotificationTap(std::move(channelId), std::move(friendId), std::move(serverId));
    });
    push.setWindowFocused(m_isFocused);
    push.initialize(*own);
}

void DashboardFlow::userActivity()
{
    m_presence->userActivity();
}

// Losing focus is only recorded and passed on; gaining it also marks the open conversation read,
// since the user now sees it.
void DashboardFlow::setFocused(bool focused)
{
    m_isFocused = focused;
    m_backend.push().setWindowFocused(focused);
    if (focused)
        markCurrentViewRead();
}

void DashboardFlow::markCurrentViewRead()
{
    if (!ownId())
        return;
    m_channels->markSelectedRead();
    m_direct->markSelectedRead();
}

// Reloads the friendships and whichever conversation is open. Used on resume, after a rejoin and
// when the network returns.
void DashboardFlow::refreshCurrentContent()
{
    auto &messages = m_backend.messages();
    core::detach(m_deps.zone, m_backend.social().friendshipsProvider.get().refresh());
    // A friend may stay selected while a server is open, so the direct conversation counts as open
    // only when no server is selected.
    if (!m_backend.servers().selectedServerIdProvider.read() && m_backend.social().selectedFriendIdProvider.read()
        && ownId())
        core::detach(m_deps.zone, messages.dmMessagesProvider.get().softReload());
    if (m_backend.servers().selectedChannelIdProvider.read())
        core::detach(m_deps.zone, messages.channelMessagesProvider.get().softReload());
}

// Messages missed during the drop never reached the notice router, so the unread marks are read
// again along with the open content.
void DashboardFlow::catchUpAfterRejoin()
{
    refreshCurrentContent();
    core::detach(m_deps.zone, m_backend.social().unreadChannelsProvider.get().refresh());
    core::detach(m_deps.zone, m_backend.social().unreadDmsProvider.get().refresh());
}

// Acts on a state already filtered by moveTo() when it comes from the window or the platform. A
// direct call is not filtered, so repeating Resumed repeats the whole catch-up.
void DashboardFlow::lifecycleChanged(AppLifecycle state)
{
    switch (state) {
    case AppLifecycle::Detached:
        leaveVoice();
        m_presence->pause();
        break;
    case AppLifecycle::Paused:
        // Tells presence whether a voice room is still joined while the application is in the
        // background.
        m_presence->background(m_backend.voice().voiceChannelIdProvider.read().has_value());
        break;
    case AppLifecycle::Resumed: {
        m_presence->resume();
        refreshCurrentContent();
        m_globalFeeds->reopenOnResume();
        markCurrentViewRead();
        core::detach(m_deps.zone, m_backend.voice().callServiceProvider.get().refreshPendingCalls());
        core::detach(m_deps.zone, m_voiceService->retrackPresence());
        if (ownId())
            m_presence->storeOwnPresence();
        m_presence->refreshStatuses();
        break;
    }
    // Nothing to do on the way out, but moveTo() has stored the state, and coming back from Hidden
    // then runs the Resumed branch.
    case AppLifecycle::Inactive:
    case AppLifecycle::Hidden:
        break;
    }
}

void DashboardFlow::onPlatformLifecycle(platform::Lifecycle state)
{
    switch (state) {
    case platform::Lifecycle::Resumed:
        moveTo(AppLifecycle::Resumed);
        break;
    // The condition groups as (not visible or minimised), then Hidden, else Inactive.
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

void DashboardFlow::onMinimize()
{
    moveTo(AppLifecycle::Hidden);
}

// A window restored without focus keeps its stored state until another event moves it.
void DashboardFlow::onRestore()
{
    if (m_deps.window.isFocused())
        moveTo(AppLifecycle::Resumed);
}

// Stores the new state first, then decides whether to act. Resumed, Inactive, Resumed ends without
// a catch-up; Resumed, Inactive, Hidden, Resumed ends with one, because the previous state is then
// Hidden. Minimising can report Hidden twice, from onMinimize() and from the platform; the second
// is dropped as equal.
void DashboardFlow::moveTo(AppLifecycle state)
{
    const AppLifecycle previous = std::exchange(m_appState, state);
    if (previous == state)
        return;
    // Focus moving between windows only goes inactive and back: the focus
    // handler covers it. Coming back from the background catches up.
    if (state == AppLifecycle::Resumed && previous == AppLifecycle::Inactive)
        return;
    lifecycleChanged(state);
}

// Acts on transitions only. m_online starts true, so a first report of being online does nothing.
void DashboardFlow::onOnlineChanged(bool online)
{
    const bool wasOnline = std::exchange(m_online, online);
    if (wasOnline == online)
        return;
    if (!online) {
        // Before the first frame, presence has not been started and is not told of the outage.
        if (m_firstFrameDone)
            m_presence->showUnreachable();
        return;
    }
    if (m_firstFrameDone) {
        m_presence->reachedAgain();
        // The others' status changes of the outage never came.
        m_presence->refreshStatuses();
    }
    refreshCurrentContent();
    core::detach(m_deps.zone, m_backend.servers().serversProvider.get().refresh());
    core::detach(m_deps.zone, m_backend.social().friendshipsProvider.get().refresh());
}

// Only the start and the end of a call switch the call view. A change straight from one friend to
// another keeps the user's choice and emits nothing.
void DashboardFlow::onActiveCallFriendChanged(
    const std::optional<QString> &previous, const std::optional<QString> &next)
{
    if (!previous && next)
        m_showCallView = true;
    else if (previous && !next)
        m_showCallView = false;
    else
        return;
    emit changed();
}

// A friend id wins over the others. Without one, both server and channel are needed; a server id
// alone leaves the selection as it is, and the drawers close in every case.
void DashboardFlow::onNotificationTap(
    std::optional<QString> channelId, std::optional<QString> friendId, std::optional<QString> serverId)
{
    auto &servers = m_backend.servers();
    if (friendId) {
        // Clearing the server is what brings the direct conversation forward, as
        // refreshCurrentContent() treats a friend as open only without a server.
        servers.selectedServerIdProvider.set(std::nullopt);
        servers.selectedChannelIdProvider.set(std::nullopt);
        m_backend.social().selectedFriendIdProvider.set(friendId);
    } else if (serverId && channelId) {
        // Returning to that server later opens this channel again.
        m_selection->remember(*serverId, *channelId);
        m_backend.social().selectedFriendIdProvider.set(std::nullopt);
        servers.selectedServerIdProvider.set(serverId);
        servers.selectedChannelIdProvider.set(channelId);
    }
    emit closeDrawersRequested();
}

// Follows the same precedence as onNotificationTap(): the friend first, otherwise server and
// channel together, and with neither only the drawers close.
void DashboardFlow::onBannerTap(const providers::NotificationBannerData &banner)
{
    auto &servers = m_backend.servers();
    if (banner.friendId) {
        servers.selectedServerIdProvider.set(std::nullopt);
        servers.selectedChannelIdProvider.set(std::nullopt);
        m_backend.social().selectedFriendIdProvider.set(banner.friendId);
    } else if (banner.serverId && banner.channelId) {
        m_backend.social().selectedFriendIdProvider.set(std::nullopt);
        servers.selectedServerIdProvider.set(banner.serverId);
        servers.selectedChannelIdProvider.set(banner.channelId);
    }
    emit closeDrawersRequested();
}

void DashboardFlow::onIncomingCallJoined(const models::Friendship &call)
{
    const auto own = ownId();
    if (!own)
        return;
    // The server selection is cleared so that the caller's conversation is the one shown; the own
    // id tells which side of the friendship is the caller.
    m_backend.servers().selectedServerIdProvider.set(std::nullopt);
    m_backend.social().selectedFriendIdProvider.set(call.friendId(*own));
}

// Starts leaving and returns at once, so callers go on before the room is left. Without a voice
// service it does nothing; a failure goes to the zone.
void DashboardFlow::leaveVoice()
{
    if (m_voiceService)
        core::detach(m_deps.zone, m_voiceService->leave());
}

} // namespace quenli::flows
