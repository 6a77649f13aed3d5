/*
 * Sets up and tears down the main screen's state, and holds its panel widths and visibility flags.
 * The constructor registers with the lifecycle source and the window before it restores from the
 * preferences, and the destructor ends those registrations and removes the real-time channels.
 * During a drag the width changes only in memory and changed() is emitted; a separate save call
 * writes it to the preferences.
 */
#include "ui/dashboard/dashboard_screen_state.h"

#include "core/error_zone.h"
#include "core/preferences.h"
#include "module/backend_session.h"
#include "services/update_service.h"
#include "shell/connectivity_notifier.h"
#include "state/verbs.h"
#include "supabase/realtime_channel.h"

#include <algorithm>

namespace quenli::ui::dashboard {

// m_backend is bound through m_deps because deps has already been moved from, so m_deps must stay
// declared before m_backend in the class.
DashboardScreenState::DashboardScreenState(DashboardDeps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_backend(m_deps.backend)
{
    if (m_deps.lifecycle) {
        m_lifecycleToken
            = m_deps.lifecycle->addListener([guard = QPointer<DashboardScreenState>(this)](platform::Lifecycle state) {
                  if (guard)
                      guard->onPlatformLifecycle(state);
              });
    }
    m_deps.window.addListener(this);
    m_voiceService = &m_backend.voice.voiceServiceProvider.get();
    // Built now so that a friend's ringing call reaches this screen.
    m_backend.voice.callServiceProvider.get();
    m_online = m_deps.connectivity.isOnline();
    followSelection();
    restoreFromPreferences();
}

DashboardScreenState::~DashboardScreenState()
{
    if (m_deps.lifecycle)
        m_deps.lifecycle->removeListener(m_lifecycleToken);
    // The window was given a plain pointer to this object, so the registration must end before the
    // object is gone.
    m_deps.window.removeListener(this);
    leaveVoice();
    removeChannelSubscriptions();
    removeDmSubscription();
    removeChannel(m_unreadChannel);
    removeChannel(m_friendshipsChannel);
    removeChannel(m_usersChannel);
    removeChannel(m_membershipChannel);
    removeChannel(m_overridesChannel);
    removeChannel(m_channelsChannel);
    if (m_deps.updates)
        m_deps.updates->stopPeriodicCheck();
}

std::optional<QString> DashboardScreenState::ownId() const
{
    const auto &user = m_backend.auth.currentUserProvider.read();
    return user ? std::optional<QString>(user->id) : std::nullopt;
}

void DashboardScreenState::dragSidebar(double delta)
{
    // The clamp runs on every step, so overshoot is not remembered: from 270 a delta of 300 gives
    // 480, and a following delta of -10 gives 470.
    m_sidebarWidth = std::clamp(m_sidebarWidth + delta, kSidebarMin, kSidebarMax);
    emit changed();
}

void DashboardScreenState::saveSidebarWidth()
{
    m_deps.preferences.setDouble(keys::kSidebarWidth, m_sidebarWidth);
}

void DashboardScreenState::dragMembers(double delta, bool hasPanels)
{
    // With panels, a width of 280 and a delta of 60 would give 220 and stops at 240; without them,
    // 200 becomes 140.
    const double minimum = hasPanels ? kMembersMinWithPanels : kMembersMin;
    double &width = hasPanels ? m_membersWidthExt : m_membersWidth;
    // The handle sits left of the panel: dragging right narrows it.
    width = std::clamp(width - delta, minimum, kMembersMax);
    emit changed();
}

void DashboardScreenState::saveMembersWidth(bool hasPanels)
{
    if (hasPanels)
        m_deps.preferences.setDouble(keys::kMembersWidthExt, m_membersWidthExt);
    else
        m_deps.preferences.setDouble(keys::kMembersWidth, m_membersWidth);
}

void DashboardScreenState::toggleShowMembers()
{
    m_showMembers = !m_showMembers;
    emit changed();
    m_deps.preferences.setBool(keys::kShowMembers, m_showMembers);
}

void DashboardScreenState::toggleShowCallView()
{
    m_showCallView = !m_showCallView;
    emit changed();
}

QStringList DashboardScreenState::openChannelNames() const
{
    QStringList names;
    for (const ChannelHandle *handle :
        { &m_unreadChannel, &m_friendshipsChannel, &m_usersChannel, &m_membershipChannel, &m_overridesChannel,
            &m_channelsChannel, &m_messagesChannel, &m_reactionsChannel, &m_dmChannel, &m_dmReactionsChannel }) {
        // A QPointer turns null when its object is deleted, so a deleted channel drops out of the
        // list by itself.
        if (*handle)
            names.append((*handle)->name());
    }
    return names;
}

} // namespace quenli::ui::dashboard
