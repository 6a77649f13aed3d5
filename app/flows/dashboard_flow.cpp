/*
 * Builds the helpers behind the main screen and connects them to the session's state cells, the
 * preferences, the window, the platform lifecycle and the connectivity state. A change of
 * selection runs from its cell to the conversation flows, which load and follow the conversation,
 * and then to SelectionMemory. The constructor creates the feeds, then the helpers that use them,
 * then the listeners, and restores the stored state last. Pane widths and view flags live here and
 * are announced through changed().
 */
#include "flows/dashboard_flow.h"

#include "core/error_zone.h"
#include "core/preferences.h"
#include "flows/app_presence.h"
#include "flows/conversation_flow.h"
#include "flows/notice_router.h"
#include "flows/pane_widths.h"
#include "flows/realtime_feeds.h"
#include "flows/selection_memory.h"
#include "module/backend_session.h"
#include "services/update_service.h"
#include "shell/connectivity_notifier.h"
#include "state/verbs.h"

#include <QJsonArray>

namespace quenli::flows {

// The initialisers read m_deps because deps has been moved from by then, so m_deps must stay
// declared ahead of the members built from it. The context asks for the user's id through a
// callback, so a later sign-in or sign-out is seen.
DashboardFlow::DashboardFlow(DashboardDeps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_backend(m_deps.backend)
    , m_context { m_deps.backend, m_deps.zone, [this] { return ownId(); } }
    , m_sidebarWidth(kSidebarDefaultWidth)
    , m_membersWidth(kMembersDefaultWidth)
    , m_membersWidthExt(kMembersDefaultWidthWithPanels)
{
    auto &realtime = m_backend.client().realtime();
    const SubscribeFeed subscribeFeed = [this](supabase::RealtimeChannel &channel) { subscribe(channel); };
    m_globalFeeds = std::make_unique<GlobalFeeds>(realtime, subscribeFeed);
    m_conversationFeeds = std::make_unique<ConversationFeeds>(realtime, subscribeFeed);
    // Both flows keep a reference to the conversation feeds, which must exist first. As children
    // they are deleted by the QObject base, after this class's own members are gone, so their
    // destructors must not use the feeds.
    m_channels = new ChannelFlow(m_context, *m_conversationFeeds, this);
    m_direct = new DirectFlow(m_context, *m_conversationFeeds, this);
    m_selection = new SelectionMemory(m_context, m_deps.preferences, this);
    // Focus is passed as a callback, so the router sees the value at the time it asks, not the one
    // at construction.
    m_notices = new NoticeRouter(
        m_context, m_deps.clock, [this] { return m_isFocused; }, this);
    m_presence = new AppPresence(m_context, m_deps.clock, this);
    addGlobalFeeds();

    if (m_deps.lifecycle) {
        // The token is kept because the destructor needs it to remove this listener again.
        m_lifecycleToken
            = m_deps.lifecycle->addListener([guard = QPointer<DashboardFlow>(this)](platform::Lifecycle state) {
                  if (guard)
                      guard->onPlatformLifecycle(state);
              });
    }
    m_deps.window.addListener(this);
    m_voiceService = &m_backend.voice().voiceServiceProvider.get();
    // Built now so that a friend's ringing call reaches this screen.
    m_backend.voice().callServiceProvider.get();
    // The signal connected in followSelection only tells of later changes, so the starting value
    // is read here.
    m_online = m_deps.connectivity.isOnline();
    // Listeners come before restoring, so that a selection changed by the restore already reaches
    // the conversation flows.
    followSelection();
    restoreFromPreferences();
}

DashboardFlow::~DashboardFlow()
{
    // Callbacks from outside are cut first, so that neither the lifecycle nor the window can call
    // into an object that is being taken apart. The feeds are closed after that, while the helpers
    // still exist.
    if (m_deps.lifecycle)
        m_deps.lifecycle->removeListener(m_lifecycleToken);
    m_deps.window.removeListener(this);
    leaveVoice();
    m_conversationFeeds->remove();
    m_globalFeeds->removeAll();
    if (m_deps.updates)
        m_deps.updates->stopPeriodicCheck();
}

std::optional<QString> DashboardFlow::ownId() const
{
    // Empty while nobody is signed in; callers have to handle that case.
    const auto &user = m_backend.auth().currentUserProvider.read();
    return user ? std::optional<QString>(user->id) : std::nullopt;
}

void DashboardFlow::dragSidebar(double delta)
{
    // Changes the value in memory only. Nothing is stored until saveSidebarWidth is called, so a
    // drag made of many small moves writes no preference for each.
    m_sidebarWidth = sidebarWidthAfterDrag(m_sidebarWidth, delta);
    emit changed();
}

void DashboardFlow::saveSidebarWidth()
{
    m_deps.preferences.setDouble(keys::kSidebarWidth, m_sidebarWidth);
}

void DashboardFlow::dragMembers(double delta, bool hasPanels)
{
    // Two widths are kept, one for the member list with panels and one without, and the reference
    // picks which one the drag changes. Pass the same flag to saveMembersWidth, or the other width
    // is stored.
    double &width = hasPanels ? m_membersWidthExt : m_membersWidth;
    width = membersWidthAfterDrag(width, delta, hasPanels);
    emit changed();
}

void DashboardFlow::saveMembersWidth(bool hasPanels)
{
    if (hasPanels)
        m_deps.preferences.setDouble(keys::kMembersWidthExt, m_membersWidthExt);
    else
        m_deps.preferences.setDouble(keys::kMembersWidth, m_membersWidth);
}

void DashboardFlow::toggleShowMembers()
{
    m_showMembers = !m_showMembers;
    emit changed();
    // Stored at once, unlike the widths, since a toggle has no end to wait for.
    m_deps.preferences.setBool(keys::kShowMembers, m_showMembers);
}

void DashboardFlow::toggleShowCallView()
{
    // Not written to the preferences, so restoreFromPreferences has nothing to bring back for it.
    m_showCallView = !m_showCallView;
    emit changed();
}

const ServerChannelMap &DashboardFlow::serverChannelMap() const
{
    return m_selection->serverChannelMap();
}

bool DashboardFlow::restoredSelection() const
{
    return m_selection->restoredSelection();
}

bool DashboardFlow::autoSelectDone() const
{
    return m_selection->autoSelectDone();
}

QStringList DashboardFlow::openChannelNames() const
{
    return m_globalFeeds->openNames() + m_conversationFeeds->openNames();
}

void DashboardFlow::restoreFromPreferences()
{
    const core::Preferences &prefs = m_deps.preferences;
    // A missing preference leaves the constructor's default in place. A stored width is clamped
    // before use, so a value outside the limits cannot reach the layout.
    if (const auto width = prefs.getDouble(keys::kSidebarWidth))
        m_sidebarWidth = clampSidebarWidth(*width);
    if (const auto width = prefs.getDouble(keys::kMembersWidth))
        m_membersWidth = clampMembersWidth(*width, false);
    if (const auto width = prefs.getDouble(keys::kMembersWidthExt))
        m_membersWidthExt = clampMembersWidth(*width, true);
    if (const auto show = prefs.getBool(keys::kShowMembers))
        m_showMembers = *show;
    // One signal covers all four restored values.
    emit changed();
    m_selection->restore();
    // Must follow restore(). If the restore changed the cell to c1, the listener has already
    // entered c1 and this call does nothing; if the cell held c1 without telling anyone, c1 is
    // entered now.
    m_channels->enterSelected();
    m_direct->enterSelected();
}

void DashboardFlow::followSelection()
{
    auto &servers = m_backend.servers();
    auto &social = m_backend.social();
    // Cell listeners run in registration order: entering a conversation
    // (mark read, load) comes before the new selection is stored.
    state::listen(this, m_backend.voice().activeCallFriendIdProvider,
        [this](const auto &previous, const auto &next) { onActiveCallFriendChanged(previous, next); });
    connect(&m_deps.connectivity, &shell::ConnectivityNotifier::onlineChanged, this, &DashboardFlow::onOnlineChanged);
    state::listen(this, servers.selectedChannelIdProvider,
        [this](const auto &previous, const auto &next) { m_channels->onSelectionChanged(previous, next); });
    state::listen(this, social.selectedFriendIdProvider,
        [this](const auto &previous, const auto &next) { m_direct->onSelectionChanged(previous, next); });
    state::listen(this, servers.selectedServerIdProvider,
        [this](const auto &previous, const auto &next) { m_selection->onServerChanged(previous, next); });
    state::listen(this, servers.selectedChannelIdProvider,
        [this](const auto &, const std::optional<QString> &next) { m_selection->onChannelSelected(next); });
    state::listen(this, social.selectedFriendIdProvider,
        [this](const auto &, const std::optional<QString> &next) { m_selection->onFriendSelected(next); });
    state::listen(this, m_backend.voice().incomingCallProvider,
        [this](const auto &previous, const auto &next) { m_notices->onIncomingCallChanged(previous, next); });

    // Noted before the listener below is registered, so the value is set by the time
    // tellLostServers can run.
    m_serversUser = servers.serversProvider.get().userId();
    state::listen(this, servers.serversProvider,
        [this](const auto &previous, const auto &next) { tellLostServers(previous, next); });

    // What the automatic choices depend on.
    const auto autoSelect = [this](const auto &) { m_selection->scheduleAutoSelect(); };
    // These four watches drop the new value and only call scheduleAutoSelect, which has to look up
    // the current state itself. Switching servers can change several of these cells, so it must
    // cope with repeated calls.
    state::watch(this, servers.serversProvider, autoSelect);
    state::watch(this, servers.selectedServerIdProvider, autoSelect);
    state::watch(this, servers.selectedChannelIdProvider, autoSelect);
    state::watch(this, m_backend.permissions().visibleChannelsProvider, autoSelect);
    state::watch(this, servers.serverMembersProvider, [this](const auto &) { cacheMemberProfiles(); });
    // Kept alive while the screen is shown; the real-time handlers read and
    // change these, so they load now rather than on the first change.
    state::watch(this, m_backend.presence().onlineUsersProvider, [](const auto &) {});
    state::watch(this, social.unreadChannelsProvider, [](const auto &) {});
    state::watch(this, social.unreadDmsProvider, [](const auto &) {});
    state::watch(this, social.dmLastActivityProvider, [](const auto &) {});
    state::watch(this, social.mutedDmsProvider, [](const auto &) {});
    state::watch(this, social.channelNotifSettingsProvider, [](const auto &) {});
    state::watch(this, social.serverNotifSettingsProvider, [](const auto &) {});
    state::watch(this, m_backend.voice().voicePresenceObserverProvider, [](const auto &) {});
}

void DashboardFlow::cacheMemberProfiles()
{
    QJsonArray users;
    for (const QJsonObject &row : m_backend.servers().serverMembersProvider.read()) {
        // A member row carries the profile as a nested "users" object. Rows where it is missing or
        // null are skipped, and if no profile is left the cache is not touched.
        const QJsonValue nested = row.value(QLatin1String("users"));
        if (nested.isObject())
            users.append(nested);
    }
    if (!users.isEmpty())
        m_backend.auth().userCacheProvider.get().bulkUpdateFromJson(users, ownId().value_or(QString()));
}

} // namespace quenli::flows
