#pragma once

#include "core/clock.h"
#include "models/friendship.h"
#include "platform/host_contract.h"
#include "state/node.h"
#include "ui/dashboard/dashboard_persistence.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

namespace quenli::core {
class ErrorZone;
class Preferences;
}

namespace quenli::module {
class BackendSession;
}

namespace quenli::providers {
struct NotificationBannerData;
}

namespace quenli::services {
class UpdatePrompt;
class UpdateService;
class VoiceService;
}

namespace quenli::shell {
class ConnectivityNotifier;
}

namespace quenli::supabase {
class RealtimeChannel;
struct ChannelStatusEvent;
}

namespace quenli::ui::dashboard {

/// Where the application stands: in front (resumed), on screen without the
/// input (inactive), minimised or hidden to the tray (hidden), suspended by
/// the system (paused; a desktop process is never suspended) or ending (detached).
enum class AppLifecycle { Resumed, Inactive, Hidden, Paused, Detached };

/// Everything the main screen's state needs, by reference.
struct DashboardDeps {
    module::BackendSession &backend;
    /// Its focus and blur events reach the state while it lives.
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
};

/// The main screen's state: the layout fields and their persistence, the
/// selection restored and chosen automatically, entering and leaving
/// conversations, the real-time channels it owns, focus, lifecycle and
/// navigation. The selection itself lives in the backend's cells; the
/// widgets read holders and call the operations here.
class DashboardScreenState final : public QObject, private platform::WindowListener {
    Q_OBJECT
public:
    explicit DashboardScreenState(DashboardDeps deps, QObject *parent = nullptr);
    ~DashboardScreenState() override;

    // Layout fields and their persistence (widths are clamped here).
    double sidebarWidth() const { return m_sidebarWidth; }
    /// Width += delta, kept within 180..480; emits changed().
    void dragSidebar(double delta);
    /// At the end of a drag.
    void saveSidebarWidth();
    double membersWidth(bool hasPanels) const { return hasPanels ? m_membersWidthExt : m_membersWidth; }
    /// Width -= delta, kept within (240 with panels, else 140)..400; emits changed().
    void dragMembers(double delta, bool hasPanels);
    void saveMembersWidth(bool hasPanels);
    bool showMembers() const { return m_showMembers; }
    /// The wide layout's member toggle (stored).
    void toggleShowMembers();
    bool showCallView() const { return m_showCallView; }
    void toggleShowCallView();
    bool isFocused() const { return m_isFocused; }

    // Events the screen reports.
    /// Once, after the first frame: real-time channels, notifications, update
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
    /// The incoming-call card accepted the call.
    void onIncomingCallJoined();

    // For tests and the screen: what the state owns.
    /// Server id to the channel last open in it.
    const ServerChannelMap &serverChannelMap() const { return m_serverChannelMap; }
    bool restoredSelection() const { return m_restoredSelection; }
    bool autoSelectDone() const { return m_autoSelectDone; }
    /// The names of the real-time channels open now, global ones first.
    QStringList openChannelNames() const;

    static constexpr double kSidebarMin = 180, kSidebarMax = 480;
    static constexpr double kMembersMin = 140, kMembersMinWithPanels = 240, kMembersMax = 400;

signals:
    /// A field that drives the layout changed: redraw.
    void changed();
    /// Navigation from a toast or banner: close the open drawers.
    void closeDrawersRequested();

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

    // Persistence and restore.
    void restoreFromPreferences();
    void storeServerChannelMap();

    // Selection (automatic choice, leaving and entering).
    void followSelection();
    void scheduleAutoSelect();
    void autoSelect();
    void onServerChanged(const std::optional<QString> &previous, const std::optional<QString> &next);
    void onChannelChanged(const std::optional<QString> &previous, const std::optional<QString> &next);
    void onFriendChanged(const std::optional<QString> &previous, const std::optional<QString> &next);
    void enterChannel(const QString &channelId);
    void enterFriend(const QString &friendId);
    QCoro::Task<> loadChannel(QString channelId);
    QCoro::Task<> loadConversation(QString ownId, QString friendId);
    QCoro::Task<> openChannelRead(QString ownId, QString channelId);
    QCoro::Task<> openConversationRead(QString ownId, QString friendId);
    void markChannelRead(const QString &channelId);
    void markDmRead(const QString &friendId);
    void cacheMemberProfiles();

    // Real-time channels.
    using ChannelHandle = QPointer<supabase::RealtimeChannel>;
    void subscribeToUnread();
    void subscribeToFriendships();
    void subscribeToUserUpdates();
    void subscribeToMembership();
    void subscribeToOverrides();
    void subscribeToChannels();
    void subscribeToMessages(const QString &channelId);
    void subscribeToDms(const QString &friendId);
    void resubscribeRealtime();
    void removeChannel(ChannelHandle &handle);
    void removeChannelSubscriptions();
    void removeDmSubscription();
    /// Subscribes with a status callback that catches up after a rejoin.
    void subscribe(supabase::RealtimeChannel *channel);
    void onChannelStatus(const supabase::ChannelStatusEvent &event);
    void catchUpAfterRejoin();
    void onChannelMessage(const QJsonObject &row);
    void onDirectMessage(const QJsonObject &row);
    void onUserUpdated(const QJsonObject &row);
    void onMembershipLost(const std::optional<QString> &serverId);
    QCoro::Task<> checkChannelVisibility();
    QCoro::Task<> refreshServersThenChannels();
    QCoro::Task<> showMessageBanner(QString channelId, QString content, QString senderId);
    void showDmBanner(const QString &content, const QString &senderId);

    // Lifecycle, focus and navigation.
    void initPush();
    QCoro::Task<> trackPresence(QString ownId);
    void storeOwnPresence();
    void markCurrentViewRead();
    void refreshCurrentContent();
    void onOnlineChanged(bool online);
    void onIncomingCallChanged(
        const std::optional<models::Friendship> &previous, const std::optional<models::Friendship> &next);
    void onActiveCallFriendChanged(const std::optional<QString> &previous, const std::optional<QString> &next);
    void leaveVoice();

    DashboardDeps m_deps;
    module::BackendSession &m_backend;

    bool m_showMembers = false;
    bool m_showCallView = true;
    bool m_isFocused = true;
    bool m_autoSelectDone = false;
    double m_sidebarWidth = 270;
    double m_membersWidth = 200;
    double m_membersWidthExt = 280;
    bool m_restoredSelection = false;
    ServerChannelMap m_serverChannelMap;
    services::VoiceService *m_voiceService = nullptr;

    ChannelHandle m_messagesChannel;
    ChannelHandle m_reactionsChannel;
    ChannelHandle m_unreadChannel;
    ChannelHandle m_dmChannel;
    ChannelHandle m_dmReactionsChannel;
    ChannelHandle m_friendshipsChannel;
    ChannelHandle m_usersChannel;
    ChannelHandle m_membershipChannel;
    ChannelHandle m_overridesChannel;
    ChannelHandle m_channelsChannel;

    /// The conversation whose entering steps ran last.
    std::optional<QString> m_enteredChannel;
    std::optional<QString> m_enteredFriend;
    /// The ringing call last shown, for the card's join callback.
    std::optional<models::Friendship> m_lastIncomingCall;
    AppLifecycle m_appState = AppLifecycle::Resumed;
    bool m_firstFrameDone = false;
    bool m_autoSelectScheduled = false;
    bool m_catchUpScheduled = false;
    bool m_online = true;
    int m_lifecycleToken = 0;
    QList<state::Subscription> m_subscriptions;
};

} // namespace quenli::ui::dashboard
