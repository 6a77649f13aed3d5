#pragma once

#include "flows/dashboard_flow.h"
#include "ui/dashboard/call_actions.h"
#include "ui/dashboard/dashboard_view.h"
#include "ui/dashboard/dashboard_wiring.h"
#include "ui/dashboard/drawer_gestures.h"
#include "ui/dashboard/server_actions.h"
#include "ui/panels/panel_deps.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::banners {
class BannerLayer;
}

namespace quenli::ui::kit {
class Modal;
class OverlayLayer;
} // namespace quenli::ui::kit

namespace quenli::ui::panels {
class ChannelSidebar;
}

namespace quenli::ui::voice {
class IncomingCallOverlay;
}

namespace quenli::ui::dashboard {

class ContentArea;
class DrawerController;
class ResizeHandle;

/// The main screen, shown on "/" while a user is signed in. Lays out the
/// panels for the window's width: side by side with resize handles above
/// 768 pixels, otherwise the content with two sliding drawers. Over the page
/// stands its overlay layer: the incoming-call card or, without one, the
/// in-app banner, and above them the dialogs.
class DashboardScreen final : public QWidget {
    Q_OBJECT
public:
    DashboardScreen(flows::DashboardDeps deps, config::ThemeManager &theme, QWidget *parent = nullptr);
    ~DashboardScreen() override;

    flows::DashboardFlow &flow() { return *m_flow; }
    bool isWide() const { return m_wide; }
    DrawerController &drawers() { return *m_drawers; }
    ContentArea *contentArea() const { return m_content; }
    MainContent mainContent() const { return m_mainKey.kind; }
    voice::IncomingCallOverlay *incomingCallCard() const;
    banners::BannerLayer *bannerLayer() const { return m_banners.get(); }
    kit::Modal *pinnedDialog() const;
    kit::OverlayLayer &overlays() const { return *m_overlays; }
    /// Whether an extension of the selected server offers a panel.
    bool hasPanels() const;

    /// The header's actions, also for tests.
    void openPinnedMessages();
    void startCall(bool video);
    void joinCall();
    void setCallActions(CallActions actions) { m_callActions = std::move(actions); }

signals:
    /// The first frame has been drawn (once).
    void firstFrameDrawn();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct MainKey {
        MainContent kind = MainContent::Friends;
        QString id;
        bool operator==(const MainKey &) const = default;
    };

    void scheduleRebuild();
    bool wideWindow() const;
    void rebuild();
    void switchLayout(bool wide);
    void relayout();
    ServerActionDeps railDeps() const;
    ServerPanelDeps serverPanelDeps() const;
    /// The channel sidebar with the own-user panel at its foot.
    panels::ChannelSidebar *makeSidebar(std::function<void()> onNavigate, QWidget *parent);
    ViewInputs viewInputs() const;
    HeaderInputs headerInputs(const ViewInputs &view) const;
    QWidget *buildMainContent(const MainKey &key);
    void updateMemberPanel(const ViewInputs &view);
    void showIncomingCall(const std::optional<models::Friendship> &call);
    int callCardX() const;
    void onMemberToggle();
    [[nodiscard]] QCoro::Task<> callFriend(bool ring, bool video);
    // Narrow-layout drags over the content and the scrim.
    bool handleDrag(QWidget *target, QEvent *event);
    bool inDragArea(QWidget *target) const;

    DashboardWiring m_wiring;
    panels::PanelDeps &m_panels;
    config::ThemeManager &m_theme;
    core::Timings m_timings;
    const core::Clock &m_clock;
    core::Preferences &m_preferences;
    CallActions m_callActions;
    std::unique_ptr<flows::DashboardFlow> m_flow;
    DrawerController *m_drawers;
    ContentArea *m_content;
    bool m_wide = true;
    bool m_layoutBuilt = false;
    MainKey m_mainKey;
    bool m_mainBuilt = false;
    bool m_rebuildQueued = false;
    bool m_firstFrame = false;
    bool m_online = true;

    // Wide layout.
    QPointer<QWidget> m_rail;
    QPointer<QWidget> m_sidebar;
    QPointer<ResizeHandle> m_sidebarHandle;
    // Narrow layout.
    QPointer<QWidget> m_scrim;
    QPointer<QWidget> m_sidebarDrawer;
    QPointer<QWidget> m_memberDrawer;
    double m_drawerWidth = 304;

    // Overlays.
    kit::OverlayLayer *m_overlays;
    std::unique_ptr<banners::BannerLayer> m_banners;
    QPointer<voice::IncomingCallOverlay> m_callCard;
    QPointer<kit::Modal> m_pinnedDialog;

    // The horizontal drag in progress (narrow layout).
    DrawerDragTracker m_drag;
    QElapsedTimer m_dragClock;
};

} // namespace quenli::ui::dashboard
