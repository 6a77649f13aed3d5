#pragma once

#include "core/clock.h"
#include "flows/dashboard_persistence.h"
#include "flows/flow_context.h"
#include "models/friendship.h"
#include "models/server.h"
#include "platform/host_contract.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace quenli::core {
class ErrorZone;
class Preferences;
}

namespace quenli::module {
class BackendSession;
}

namespace quenli::providers {
struct NotificationBannerData;
class VoiceService;
}

namespace quenli::services {
class UpdatePrompt;
class UpdateService;
}

namespace quenli::shell {
class ConnectivityNotifier;
}

namespace quenli::supabase {
class RealtimeChannel;
struct ChannelStatusEvent;
}

namespace quenli::flows {

class AppPresence;
class ConversationFeeds;
class GlobalFeeds;
class NoticeRouter;
class SelectionMemory;
template <class Traits> class ConversationFlow;
struct ChannelTraits;
struct DirectTraits;

/// Where the application stands: in front (resumed), on screen without the
/// input (inactive), minimised or hidden to the tray (hidden), suspended by
/// the system (paused; a desktop process is never suspended) or ending (detached).
enum class AppLifecycle { Resumed, Inactive, Hidden, Paused, Detached };

/// Everything the main screen's flow needs, by reference.
struct DashboardDeps {
    module::BackendSession &backend;
    /// Its focus and blur events reach the flow while it lives.
    platform::WindowManager &window;
    quenli::shell::ConnectivityNotifier &connectivity;
    core::Preferences &preferences;
    core::ErrorZone &zone;
    const core::Clock &clock;
    core::Timings timings;
    /// The periodic update check; may be null (tests).
    services::UpdateService *updates = nullptr;
    std::shared_ptr<services::UpdatePrompt> updatePrompt;
    /// The application's foreground/background changes; may be null, then
    /// the screen reports them through lifecycleChanged().
    platform::LifecycleSource *lifecycle = nullptr;
    /// The file chooser of the screens' pickers (a server icon, the composers' files); may be null.
    platform::FileDialogs *files = nullptr;
    /// Start at log-in, which the settings screen switches; may be null.
    platform::LaunchAtLogin *launchAtLogin = nullptr;
};

/// The main screen's flow: the layout fields and their persistence, the
/// selection (SelectionMemory), entering and leaving conversations
/// (ConversationFlow), the global real-time feeds (GlobalFeeds), notices
/// (NoticeRouter), presence (AppPresence), focus, lifecycle and navigation.
/// The selection itself lives in the backend's cells; the screen reads
/// holders and calls the operations here.
class DashboardFlow final : public QObject, private platform::WindowListener {
    Q_OBJECT
public:
    explicit DashboardFlow(DashboardDeps deps, QObject *parent = nullptr);
    ~DashboardFlow() override;

    // Layout fields and their persistence (widths kept within flows/pane_widths.h).
    double sidebarWidth() const { return m_sidebarWidth; }
    /// A drag of the sidebar's handle by `delta`; emits changed().
    void dragSidebar(double delta);
    /// At the end of a drag.
    void saveSidebarWidth();
    double membersWidth(bool hasPanels) const { return hasPanels ? m_membersWidthExt : m_membersWidth; }
    /// A drag of the member panel's handle by `delta`; emits changed().
    void dragMembers(double delta, bool hasPanels);
    void saveMembersWidth(bool hasPanels);
    bool showMembers() const { return m_showMembers; }
    /// The wide layout's member toggle (stored).
    void toggleShowMembers();
    bool showCallView() const { return m_showCallView; }
    void toggleShowCallView();
    bool isFocused() const { return m_isFocused; }

    // Events the screen reports.
    /// Once, after the first frame: real-time feeds, notifications, update
    /// timer, stale voice row, own presence. Later calls do nothing.
    void firstFrameDrawn();
    /// A pointer press or wheel on the page.
    void userActivity();
    /// Also called by the window's focus and blur events.
    void setFocused(bool focused);
    void lifecycleChanged(AppLifecycle state);
    /// A click on a desktop notification, after the window was shown.
    void onNotificationTap(
        std::optional<QString> channelId, std::optional<QString> friendId, std::optional<QString> serverId);
    void onBannerTap(const providers::NotificationBannerData &banner);
    /// The incoming-call card accepted `call`: its caller's conversation opens.
    void onIncomingCallJoined(const models::Friendship &call);

    // For tests and the screen: what the flow owns.
    /// Server id to the channel last open in it.
    const ServerChannelMap &serverChannelMap() const;
    bool restoredSelection() const;
    bool autoSelectDone() const;
    /// The names of the real-time channels open now, global ones first.
    QStringList openChannelNames() const;

signals:
    /// A field that drives the layout changed: redraw.
    void changed();
    /// Navigation from a toast or banner: close the open drawers.
    void closeDrawersRequested();
    /// A server went from the rail without the user's doing (a kick, a ban,
    /// its deletion): what to tell them.
    void serverLost(const QString &message);

private:
    // platform::WindowListener
    void onFocus() override { setFocused(true); }
    void onBlur() override { setFocused(false); }
    void onMinimize() override;
    void onRestore() override;
    /// The platform's application state, mapped onto the screen's lifecycle.
    void onPlatformLifecycle(platform::Lifecycle state);
    void moveTo(AppLifecycle state);

    std::optional<QString> ownId() const;
    void restoreFromPreferences();
    void followSelection();
    void cacheMemberProfiles();

    // Real-time feeds.
    void addGlobalFeeds();
    void subscribe(supabase::RealtimeChannel &channel);
    void onChannelStatus(const supabase::ChannelStatusEvent &event);
    void catchUpAfterRejoin();
    void onUserUpdated(const QJsonObject &row);
    void onMembershipLost(const std::optional<QString> &serverId, bool serverDeleted);
    /// Servers gone from the list that the user did not leave here (kicks,
    /// bans, deletions by others).
    void tellLostServers(const QList<models::Server> &previous, const QList<models::Server> &next);
    [[nodiscard]] QCoro::Task<> checkChannelVisibility();
    /// Another client changed a role, an assignment or an override: one
    /// reload at a time, and one more when changes came in meanwhile.
    void followPermissionChange();
    [[nodiscard]] QCoro::Task<> reloadPermissions();
    [[nodiscard]] QCoro::Task<> refreshServersThenChannels();

    // Lifecycle, focus and navigation.
    void initPush();
    void markCurrentViewRead();
    void refreshCurrentContent();
    void onOnlineChanged(bool online);
    void onActiveCallFriendChanged(const std::optional<QString> &previous, const std::optional<QString> &next);
    void leaveVoice();

    DashboardDeps m_deps;
    module::BackendSession &m_backend;
    FlowContext m_context;

    bool m_showMembers = false;
    bool m_showCallView = true;
    bool m_isFocused = true;
    double m_sidebarWidth;
    double m_membersWidth;
    double m_membersWidthExt;
    providers::VoiceService *m_voiceService = nullptr;

    std::unique_ptr<GlobalFeeds> m_globalFeeds;
    std::unique_ptr<ConversationFeeds> m_conversationFeeds;
    ConversationFlow<ChannelTraits> *m_channels;
    ConversationFlow<DirectTraits> *m_direct;
    SelectionMemory *m_selection;
    NoticeRouter *m_notices;
    AppPresence *m_presence;

    /// The ringing call last shown, for the card's join callback.
    AppLifecycle m_appState = AppLifecycle::Resumed;
    bool m_firstFrameDone = false;
    bool m_catchUpScheduled = false;
    std::optional<QString> m_serversUser;
    /// Servers whose deletion the feed reported, for the words of the notice.
    QSet<QString> m_deletedServers;
    bool m_permissionsReloading = false;
    bool m_permissionsChangedAgain = false;
    bool m_online = true;
    int m_lifecycleToken = 0;
};

} // namespace quenli::flows
