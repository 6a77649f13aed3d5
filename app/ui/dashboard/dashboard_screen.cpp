/*
 * Joins the dashboard's state to its widgets. Changes in the watched holders, the flow and
 * connectivity queue one rebuild, which picks the wide or narrow layout, refreshes the header,
 * replaces the main content when its key changed, and ends in relayout. Drawer movement goes
 * straight to relayout, which only sets geometry, visibility and stacking. The wide layout places
 * rail, sidebar and handle beside the content, while the narrow one keeps them in drawers over it.
 * Mouse input for the drawers comes through an event filter on the application, and incoming calls
 * and banners stand on the overlay layer.
 */
#include "ui/dashboard/dashboard_screen.h"

#include "config/theme_manager.h"
#include "core/error_zone.h"
#include "core/logging.h"
#include "providers/auth_providers.h"
#include "providers/extension_providers.h"
#include "providers/notification_banner_notifier.h"
#include "providers/permission_providers.h"
#include "providers/presence_providers.h"
#include "providers/server_providers.h"
#include "providers/social_providers.h"
#include "providers/voice_providers.h"
#include "shell/connectivity_notifier.h"
#include "state/verbs.h"
#include "ui/banners/banner_layer.h"
#include "ui/banners/notification_banner.h"
#include "ui/dashboard/content_area.h"
#include "ui/dashboard/dashboard_header.h"
#include "ui/dashboard/drawer_controller.h"
#include "ui/dashboard/home_wiring.h"
#include "ui/dashboard/layout_rules.h"
#include "ui/dashboard/panel_wiring.h"
#include "ui/dashboard/rail_wiring.h"
#include "ui/dashboard/resize_handle.h"
#include "ui/dashboard/sidebar_wiring.h"
#include "ui/dashboard/user_panel_wiring.h"
#include "ui/kit/drop_shadow.h"
#include "ui/kit/overlay_layer.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/messages/composer.h"
#include "ui/messages/conversation_adapters.h"
#include "ui/messages/conversation_view.h"
#include "ui/messages/pinned_messages_panel.h"
#include "ui/panels/channel_sidebar.h"
#include "ui/panels/friends_page.h"
#include "ui/panels/server_panel.h"
#include "ui/panels/server_rail.h"
#include "ui/panels/user_panel.h"
#include "ui/updates/update_dialogs.h"
#include "ui/voice/call_wiring.h"
#include "ui/voice/direct_call_view.h"
#include "ui/voice/incoming_call_overlay.h"
#include "ui/voice/voice_channel_view.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace quenli::ui::dashboard {

namespace {

/// The dimming over the content while a drawer is out; a click closes both drawers.
class Scrim final : public QWidget {
public:
    Scrim(DrawerController &drawers, QWidget *parent)
        : QWidget(parent)
        , m_drawers(drawers)
    {
        setObjectName(QStringLiteral("dashboard.scrim"));
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_drawers.closeAll();
    }
    // Overridden to accept the press. The default handler ignores it, which would pass the press
    // to the parent, and the release would then not arrive here.
    void mousePressEvent(QMouseEvent *) override { }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The dimming follows the drawer that is further out, up to half black: at 0.5 the alpha
        // is 255 * 0.5 * 0.5 = 63.75, rounded to 64.
        p.fillRect(
            rect(), QColor(0, 0, 0, int(std::lround(255 * 0.5 * std::max(m_drawers.sidebar(), m_drawers.members())))));
    }

private:
    DrawerController &m_drawers;
};

/// A raised drawer panel on the panel colour.
QWidget *drawerPanel(config::ThemeManager &theme, const QString &name, QWidget *parent)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(name);
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, theme.current().extension.panelBackground);
    panel->setPalette(palette);
    kit::addDropShadow(panel, 24, 0, 110);
    return panel;
}

/// A conversation view: its list filling, its composer below.
QWidget *stacked(QWidget *list, QWidget *composer)
{
    // Made without a parent; the layout it is later put into adopts it. The list and the composer
    // become its children, so deleting the box deletes both.
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(list, 1);
    // A null composer leaves the list alone in the box, as the channel list view wants.
    if (composer)
        column->addWidget(composer);
    return box;
}

} // namespace

DashboardScreen::DashboardScreen(flows::DashboardDeps deps, config::ThemeManager &theme, QWidget *parent)
    : QWidget(parent)
    , m_wiring(wireDashboard(deps.backend, theme, deps.zone, deps.files, &deps.preferences, deps.launchAtLogin))
    , m_panels(m_wiring.panels)
    , m_theme(theme)
    , m_timings(deps.timings)
    , m_clock(deps.clock)
    , m_preferences(deps.preferences)
    , m_callActions(m_wiring.calls)
    , m_overlays(new kit::OverlayLayer(this))
{
    setObjectName(QStringLiteral("page.dashboard"));
    auto &connectivity = deps.connectivity;
    // The update check asks over this page; its dialogs go with it.
    if (deps.updates && !deps.updatePrompt)
        deps.updatePrompt = std::make_shared<updates::UpdateDialogs>(*m_overlays, theme);
    // Comes after the update prompt is filled in, since the flow receives deps as they stand here.
    m_flow = std::make_unique<flows::DashboardFlow>(deps);
    m_drawers = new DrawerController(m_timings, this);
    // hasPanels() is asked at each drag step and again on saving, so the flow is told the present
    // state of the server's extensions and not the one at construction.
    m_content = new ContentArea(
        m_theme, m_timings, [this](double delta) { m_flow->dragMembers(delta, hasPanels()); },
        [this] { m_flow->saveMembersWidth(hasPanels()); }, this);

    DashboardHeader *header = m_content->header();
    connect(header, &DashboardHeader::menuPressed, m_drawers, &DrawerController::openSidebar);
    connect(header, &DashboardHeader::toggleCallViewPressed, this, [this] { m_flow->toggleShowCallView(); });
    connect(header, &DashboardHeader::joinCallPressed, this, &DashboardScreen::joinCall);
    connect(header, &DashboardHeader::voiceCallPressed, this, [this] { startCall(false); });
    connect(header, &DashboardHeader::videoCallPressed, this, [this] { startCall(true); });
    connect(header, &DashboardHeader::pinnedPressed, this, &DashboardScreen::openPinnedMessages);
    connect(header, &DashboardHeader::memberTogglePressed, this, &DashboardScreen::onMemberToggle);

    // Goes through scheduleRebuild, so several changes in one turn of the event loop cost one
    // rebuild.
    connect(m_flow.get(), &flows::DashboardFlow::changed, this, &DashboardScreen::scheduleRebuild);
    connect(m_flow.get(), &flows::DashboardFlow::closeDrawersRequested, m_drawers, &DrawerController::closeAll);
    connect(m_flow.get(), &flows::DashboardFlow::serverLost, this,
        [this](const QString &message) { kit::showQuenliSnackBar(this, message); });
    // Drawer movement needs new geometry only, so it skips the queue and the rebuild.
    connect(m_drawers, &DrawerController::moved, this, &DashboardScreen::relayout);
    connect(&connectivity, &shell::ConnectivityNotifier::onlineChanged, this, &DashboardScreen::scheduleRebuild);
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));

    // The new value is ignored: rebuild reads the holders afresh, so it works on their latest
    // state whichever of them changed.
    auto rebuildOn = [this](auto &holder) { state::watch(this, holder, [this](const auto &) { scheduleRebuild(); }); };
    rebuildOn(m_panels.servers.serversProvider);
    rebuildOn(m_panels.servers.selectedServerIdProvider);
    rebuildOn(m_panels.social.selectedFriendIdProvider);
    rebuildOn(m_panels.servers.selectedChannelProvider);
    rebuildOn(m_panels.permissions.visibleChannelsProvider);
    rebuildOn(m_panels.auth.userCacheProvider);
    rebuildOn(m_panels.auth.currentUserProvider);
    rebuildOn(m_panels.servers.serverMembersProvider);
    rebuildOn(m_wiring.voice.activeCallFriendIdProvider);
    rebuildOn(m_wiring.voice.friendsInCallProvider);
    rebuildOn(m_wiring.extensions.serverExtensionsProvider);
    // Watched only so that they stay alive while the dashboard is shown.
    state::watch(this, m_panels.presence.onlineUsersProvider, [](const auto &) {});
    state::watch(this, m_wiring.voice.voicePresenceObserverProvider, [](const auto &) {});
    // The slot that updates m_online is connected after the one that schedules a rebuild. This
    // works because the rebuild is deferred and so reads the new value.
    m_online = connectivity.isOnline();
    connect(
        &connectivity, &shell::ConnectivityNotifier::onlineChanged, this, [this](bool online) { m_online = online; });

    // Must exist before the watch on incoming calls below, because showIncomingCall suspends and
    // resumes it.
    m_banners = std::make_unique<banners::BannerLayer>(*m_overlays, m_wiring.banners.get(), m_theme, m_timings,
        [this](const providers::NotificationBannerData &banner) { m_flow->onBannerTap(banner); });
    state::watch(this, m_wiring.voice.incomingCallProvider,
        [this](const std::optional<models::Friendship> &call) { showIncomingCall(call); });

    // Installed on the application, so drags and activity are seen before the child widgets handle
    // them. eventFilter narrows this down to the page.
    qApp->installEventFilter(this);
    // Run directly and not queued, so the page has its layout and content when the constructor
    // returns.
    rebuild();
}

DashboardScreen::~DashboardScreen()
{
    qApp->removeEventFilter(this);
    // Released while the flow, which its tap callback uses, and the overlay layer still exist.
    m_banners.reset();
}

voice::IncomingCallOverlay *DashboardScreen::incomingCallCard() const
{
    return m_callCard;
}

kit::Modal *DashboardScreen::pinnedDialog() const
{
    return m_pinnedDialog;
}

ServerPanelDeps DashboardScreen::serverPanelDeps() const
{
    return { m_wiring.extensions, m_preferences, m_wiring.sendPanelEvent };
}

// Whether an extension of the server may add panels. The width of the member panel is read,
// dragged and saved with this answer, so these calls must all pass it.
bool DashboardScreen::hasPanels() const
{
    const auto &extensions = m_wiring.extensions.serverExtensionsProvider.read();
    // While the list is loading or has failed, the answer is no.
    if (extensions.status != state::Async<QList<models::ServerExtension>>::Status::Data || !extensions.data)
        return false;
    return std::any_of(extensions.data->cbegin(), extensions.data->cend(),
        [](const models::ServerExtension &e) { return e.permissions.contains(QStringLiteral("add_panel")); });
}

// Queues one rebuild for the next turn of the event loop; further calls until then do nothing.
// With this as the timer's context, a queued rebuild is dropped when the screen is destroyed.
void DashboardScreen::scheduleRebuild()
{
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before rebuilding, so a change raised during the rebuild queues another one and
        // is not lost.
        m_rebuildQueued = false;
        rebuild();
    });
}

ViewInputs DashboardScreen::viewInputs() const
{
    ViewInputs view;
    view.serverSelected = m_panels.servers.selectedServerIdProvider.read().has_value();
    view.friendId = m_panels.social.selectedFriendIdProvider.read();
    const auto &channel = m_panels.servers.selectedChannelProvider.read();
    if (channel)
        view.channelType = channel->type;
    view.activeCallFriendId = m_wiring.voice.activeCallFriendIdProvider.read();
    view.showCallView = m_flow->showCallView();
    return view;
}

HeaderInputs DashboardScreen::headerInputs(const ViewInputs &view) const
{
    HeaderInputs inputs;
    inputs.view = view;
    inputs.narrow = !m_wide;
    if (view.friendId) {
        inputs.friendInCall = m_wiring.voice.friendsInCallProvider.read().contains(*view.friendId);
        const auto users = m_panels.auth.userCacheProvider.read();
        // The cache may be missing or may lack this user; the name then keeps its default.
        const auto user = users ? users->value(*view.friendId) : std::nullopt;
        if (user)
            inputs.friendName = panels::shownName(*user);
    }
    const auto &channel = m_panels.servers.selectedChannelProvider.read();
    if (channel)
        inputs.channelName = channel->name;
    inputs.hasPanels = hasPanels();
    inputs.showMembers = m_flow->showMembers();
    return inputs;
}

bool DashboardScreen::wideWindow() const
{
    // The window's width, not the page's: a page just made for a shown
    // window is built once at that width, before a layout has sized it.
    return isWideLayout(window()->width());
}

// Brings the page in line with the current state and may run at any time. The layout is switched
// first, because the header and the member panel depend on m_wide.
void DashboardScreen::rebuild()
{
    const bool wide = wideWindow();
    if (!m_layoutBuilt || wide != m_wide)
        switchLayout(wide);
    const ViewInputs view = viewInputs();
    m_content->header()->setModel(headerFor(headerInputs(view)));
    m_content->setOffline(!m_online);

    // The kind and the id together identify the main widget. Going from one friend's conversation
    // to another changes the id and builds a new view, while a rebuild for a changed member list
    // finds the same key and keeps the widget.
    MainKey key { mainContentFor(view), {} };
    switch (key.kind) {
    case MainContent::Conversation:
    case MainContent::DirectCall:
        key.id = view.friendId.value_or(QString());
        break;
    case MainContent::ChannelChat:
    case MainContent::VoiceChannel:
        key.id = m_panels.servers.selectedChannelIdProvider.read().value_or(QString());
        break;
    case MainContent::Friends:
    // These two keep an empty id, so a different selection alone does not rebuild them.
    case MainContent::ChannelList:
        break;
    }
    if (!m_mainBuilt || !(key == m_mainKey)) {
        m_mainKey = key;
        m_mainBuilt = true;
        m_content->setMainContent(buildMainContent(key));
    }
    updateMemberPanel(view);
    relayout();
}

// Makes a fresh widget for the key. The caller hands it to ContentArea, which owns it and deletes
// it on the next change.
QWidget *DashboardScreen::buildMainContent(const MainKey &key)
{
    switch (key.kind) {
    case MainContent::Conversation: {
        return stacked(messages::makeDmConversation(m_panels), m_wiring.dmComposer());
    }
    case MainContent::DirectCall:
        return voice::makeDirectCallView(m_panels, m_wiring.voice, key.id);
    case MainContent::Friends:
        return makeFriendsPage(railDeps());
    case MainContent::ChannelList:
        return stacked(messages::makeChannelConversation(m_panels), nullptr);
    case MainContent::ChannelChat:
        return stacked(messages::makeChannelConversation(m_panels), m_wiring.channelComposer());
    case MainContent::VoiceChannel:
        return voice::makeVoiceChannelView(m_panels, m_wiring.voice);
    }
    return nullptr;
}

void DashboardScreen::updateMemberPanel(const ViewInputs &view)
{
    // In the narrow layout the member panel stands in its own drawer, so the content row has none.
    const bool shown = m_wide && m_flow->showMembers() && view.serverSelected;
    if (!shown) {
        // This deletes the panel; showing it again builds a new one.
        m_content->setMemberPanel(nullptr, 0);
        return;
    }
    const double width = m_flow->membersWidth(hasPanels());
    // An existing panel is handed back to itself, which changes only its width. A new one is made
    // just when there is none.
    m_content->setMemberPanel(
        m_content->memberPanel() ? m_content->memberPanel() : makeServerPanel(m_panels, serverPanelDeps()), width);
}

// Tears down the widgets of the old layout and makes those of the new one; the content area is
// kept and only moved. It places nothing, so relayout must follow, as it does in rebuild.
void DashboardScreen::switchLayout(bool wide)
{
    m_wide = wide;
    m_layoutBuilt = true;
    delete m_rail.data();
    delete m_sidebar.data();
    delete m_sidebarHandle.data();
    delete m_scrim.data();
    // Takes the rail and the sidebar inside it along, as they are its children. The narrow layout
    // does not store them in m_rail and m_sidebar, so those are not deleted twice.
    delete m_sidebarDrawer.data();
    delete m_memberDrawer.data();
    if (wide) {
        m_rail = makeServerRail(railDeps(), this);
        m_sidebar = makeSidebar({}, this);
        m_sidebarHandle = new ResizeHandle(
            m_theme, m_timings, [this](double delta) { m_flow->dragSidebar(delta); },
            [this] { m_flow->saveSidebarWidth(); }, this);
        m_sidebarHandle->setObjectName(QStringLiteral("dashboard.sidebarHandle"));
        // Children made after their parent is on screen stay hidden until shown. The narrow
        // widgets need no such call, as relayout sets their visibility.
        for (QWidget *w : { m_rail.data(), m_sidebar.data(), static_cast<QWidget *>(m_sidebarHandle.data()) })
            w->show();
    } else {
        m_scrim = new Scrim(*m_drawers, this);
        m_sidebarDrawer = drawerPanel(m_theme, QStringLiteral("dashboard.sidebarDrawer"), this);
        auto *row = new QHBoxLayout(m_sidebarDrawer);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(makeServerRail(railDeps(), m_sidebarDrawer));
        // Navigating from the drawer closes it; the wide sidebar gets an empty callback, as it
        // stays in place.
        row->addWidget(makeSidebar([this] { m_drawers->closeSidebar(); }, m_sidebarDrawer), 1);
        m_memberDrawer = drawerPanel(m_theme, QStringLiteral("dashboard.memberDrawer"), this);
        auto *column = new QVBoxLayout(m_memberDrawer);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(makeServerPanel(m_panels, serverPanelDeps(), m_memberDrawer));
    }
}

ServerActionDeps DashboardScreen::railDeps() const
{
    // The actions below may outlive the page, so they hold a guarded pointer and do nothing once
    // the layer is gone.
    QPointer<kit::OverlayLayer> layer(m_overlays);
    auto settings = [show = m_wiring.showServerSettings, layer] {
        if (layer && show)
            show(*layer);
    };
    auto permissions = [show = m_wiring.showChannelPermissions, layer](const models::Channel &channel) {
        if (layer && show)
            show(*layer, channel);
    };
    // Left empty when the wiring offers no permissions dialog. A std::function made from the
    // lambda would test as present even then.
    std::function<void(const models::Channel &)> openPermissions;
    if (m_wiring.showChannelPermissions)
        openPermissions = permissions;
    return { m_panels, m_wiring.voice, m_overlays, m_wiring.pictures, m_clock, settings, openPermissions };
}

panels::ChannelSidebar *DashboardScreen::makeSidebar(std::function<void()> onNavigate, QWidget *parent)
{
    panels::ChannelSidebar *sidebar = makeChannelSidebar(railDeps(), std::move(onNavigate), parent);
    QPointer<kit::OverlayLayer> layer(m_overlays);
    // Turns an action that needs the overlay layer into one without arguments. A missing action
    // stays empty instead of becoming a callable that does nothing.
    const auto onLayer = [layer](std::function<void(kit::OverlayLayer &)> show) -> std::function<void()> {
        if (!show)
            return {};
        return [layer, show] {
            if (layer)
                show(*layer);
        };
    };
    sidebar->setUserPanel(makeUserPanel({ m_panels, &m_wiring.voice, m_overlays, m_wiring.logOut,
        onLayer(m_wiring.showSettings), onLayer(m_wiring.showProfileEditor) }));
    return sidebar;
}

// Places the widgets for the current size and drawer positions without making or deleting any but
// by setting geometry alone. The pointers are tested because the widgets of just one layout exist
// at a time.
void DashboardScreen::relayout()
{
    const int w = width();
    const int h = height();
    if (m_wide) {
        int x = 0;
        if (m_rail) {
            m_rail->setGeometry(x, 0, panels::ServerRail::kWidth, h);
            x += panels::ServerRail::kWidth;
        }
        const int sidebarWidth = int(m_flow->sidebarWidth());
        if (m_sidebar) {
            m_sidebar->setGeometry(x, 0, sidebarWidth, h);
            x += sidebarWidth;
        }
        if (m_sidebarHandle) {
            m_sidebarHandle->setGeometry(x, 0, ResizeHandle::kWidth, h);
            x += ResizeHandle::kWidth;
        }
        // The content gets what is left of the width: on a page 1200 wide, with 300 taken so far,
        // it starts at 300 and is 900 wide. The lower bound of 0 covers a page narrower than the
        // parts before it.
        m_content->setGeometry(x, 0, std::max(0, w - x), h);
    } else {
        // Kept in a member because handleDrag measures drags against the same width.
        m_drawerWidth = drawerWidthFor(w);
        m_content->setGeometry(0, 0, w, h);
        // A drawer position runs from 0, out of sight, to 1, fully out.
        const double sidebar = m_drawers->sidebar();
        const double members = m_drawers->members();
        const bool server = m_panels.servers.selectedServerIdProvider.read().has_value();
        if (m_scrim) {
            m_scrim->setVisible(sidebar > 0 || members > 0);
            m_scrim->setGeometry(rect());
            // The order of the raise calls is the stacking order: the scrim over the content, then
            // the sidebar drawer, then the member drawer.
            m_scrim->raise();
            m_scrim->update();
        }
        if (m_sidebarDrawer) {
            const int dw = int(m_drawerWidth);
            m_sidebarDrawer->setVisible(sidebar > 0);
            // Slides in from the left: with a drawer 300 wide and a position of 0.25, x is 75 -
            // 300 = -225, so 75 pixels show.
            m_sidebarDrawer->setGeometry(int(std::lround(sidebar * m_drawerWidth - m_drawerWidth)), 0, dw, h);
            m_sidebarDrawer->raise();
        }
        if (m_memberDrawer) {
            const int mw = int(kMemberDrawerWidth);
            // Without a selected server the drawer stays hidden, whatever its position.
            m_memberDrawer->setVisible(members > 0 && server);
            // Slides in from the right: at position 0 its left edge is the page's right edge, at 1
            // the whole drawer shows.
            m_memberDrawer->setGeometry(w - int(std::lround(members * kMemberDrawerWidth)), 0, mw, h);
            m_memberDrawer->raise();
        }
    }
    if (m_callCard)
        m_callCard->move(callCardX(), m_callCard->y());
    // The drawers and the scrim were raised above: the overlays go back on top.
    m_overlays->raiseAll();
}

void DashboardScreen::showIncomingCall(const std::optional<models::Friendship> &call)
{
    // The old card goes when the call has ended or another has taken its place. The same id keeps
    // the card, so a repeated notice does not start it over.
    if (m_callCard && (!call || call->id != m_callCard->callId())) {
        delete m_callCard.data();
        m_callCard = nullptr;
    }
    if (call && !m_callCard) {
        m_callCard = voice::makeIncomingCallOverlay(
            m_panels, m_wiring.voice, *call, [this, accepted = *call] { m_flow->onIncomingCallJoined(accepted); },
            m_timings, this);
        // Starts exactly its own height above the page, just out of sight.
        m_callCard->move(callCardX(), -voice::IncomingCallOverlay::kCardHeight);
        m_callCard->show();
        m_overlays->addFloating(m_callCard);
    }
    // The call card stands alone; the banner queue waits under it.
    m_banners->setSuspended(m_callCard != nullptr);
    relayout();
}

int DashboardScreen::callCardX() const
{
    // Centred over the page; a page narrower than the card shows its left part.
    return std::max(0, (width() - voice::IncomingCallOverlay::kWidth) / 2);
}

void DashboardScreen::onMemberToggle()
{
    if (m_wide) {
        m_flow->toggleShowMembers();
        return;
    }
    // Only a fully closed drawer opens; a press while it is partly out closes it.
    if (m_drawers->members() == 0)
        m_drawers->openMembers();
    else
        m_drawers->closeMembers();
}

void DashboardScreen::openPinnedMessages()
{
    // One dialog at a time: further presses are ignored while it is open.
    if (m_pinnedDialog)
        return;
    const ViewInputs view = viewInputs();
    // The view decides and not the friend id alone, so outside a direct message the panel gets no
    // friend id.
    const bool isDm = viewFor(view.serverSelected, view.friendId.has_value()) == DashboardView::DirectMessage;
    auto *panel = makePinnedPanel(m_panels, isDm ? view.friendId : std::nullopt);
    kit::ModalOptions options;
    options.name = QStringLiteral("dashboard.pinnedDialog");
    // The layout is captured as it is at opening; the page size is passed in on each call.
    options.place = [wide = m_wide](QSize page) { return messages::pinnedPanelBox(page, wide); };
    m_pinnedDialog = m_overlays->open(panel, std::move(options));
    // The panel's close button closes the dialog it stands in.
    QPointer<kit::Modal> dialog = m_pinnedDialog;
    // Set after opening, because the dialog to close is known only then. The guarded pointer
    // covers a press after it has gone.
    panel->setOnClose([dialog] {
        if (dialog)
            dialog->close();
    });
}

void DashboardScreen::startCall(bool video)
{
    // Rings the friend, while joinCall below enters without ringing. Both run detached in the
    // panels' zone, as a button press has nobody to await them.
    core::detach(m_panels.zone, callFriend(true, video));
}

void DashboardScreen::joinCall()
{
    core::detach(m_panels.zone, callFriend(false, false));
}

QCoro::Task<> DashboardScreen::callFriend(bool ring, bool video)
{
    const auto me = m_panels.auth.currentUserProvider.read();
    const auto friendId = m_panels.social.selectedFriendIdProvider.read();
    // Without a signed-in user or a selected friend the press does nothing.
    if (!me || !friendId)
        co_return;
    // A copy: the screen may be gone when the call has started.
    const CallActions actions = m_callActions;
    // The names and ids are read before the first co_await; past that point the coroutine must not
    // touch members, only its own locals.
    const QString avatarPath = me->avatarPath.value_or(QString());
    const QString name = panels::shownName(*me);
    auto call = actions.joinCall(me->id, *friendId, avatarPath, name, ring);
    co_await call;
    // The camera is switched once joining has finished. If joining throws, this step is not
    // reached.
    if (video) {
        auto camera = actions.toggleCamera();
        co_await camera;
    }
}

// Whether a press on this widget may start a drawer drag. It climbs from the widget to its
// parents, and the first known one decides: the content and the scrim allow it, while the drawers,
// the call card, the pinned dialog and the page itself refuse.
bool DashboardScreen::inDragArea(QWidget *target) const
{
    if (m_wide || !target)
        return false;
    for (QWidget *w = target; w; w = w->parentWidget()) {
        if (w == m_content || w == m_scrim.data())
            return true;
        if (w == m_sidebarDrawer.data() || w == m_memberDrawer.data() || w == m_callCard.data()
            || w == m_pinnedDialog.data() || w == this)
            return false;
    }
    return false;
}

// Feeds the mouse to the drag tracker and moves the drawers. It returns true only for events that
// belong to a drag, which keeps them from the widget under the pointer.
bool DashboardScreen::handleDrag(QWidget *target, QEvent *event)
{
    auto *mouse = static_cast<QMouseEvent *>(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (mouse->button() == Qt::LeftButton && inDragArea(target)) {
            // Restarted with each press, so the times given to the tracker count from that press.
            m_dragClock.start();
            m_drag.press(mouse->globalPosition());
        }
        // A press is passed on even in the drag area, since it may turn out to be a plain click.
        return false;
    case QEvent::MouseMove: {
        const std::optional<double> delta = m_drag.move(mouse->globalPosition(), m_dragClock.elapsed());
        // No delta means this movement is not a drag, so the widget gets it as usual.
        if (!delta)
            return false;
        const bool server = m_panels.servers.selectedServerIdProvider.read().has_value();
        const DrawerDragStep step = drawerDragUpdate(m_drawers->positions(), *delta, m_drawerWidth, server);
        if (step.clearFocus && QApplication::focusWidget())
            QApplication::focusWidget()->clearFocus();
        m_drawers->follow(step);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (mouse->button() != Qt::LeftButton || !m_drag.isPressed())
            return false;
        const std::optional<double> velocity = m_drag.release();
        // Without a velocity there is no drag to finish, and the release goes on to the widget,
        // which keeps its click.
        if (!velocity)
            return false;
        // The positions and the speed at release decide where the drawers come to rest.
        m_drawers->settle(drawerDragEnd(m_drawers->positions(), *velocity));
        return true;
    }
    default:
        return false;
    }
}

bool DashboardScreen::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees the events of the whole application, so the cheap test of the type comes
    // first.
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease
        && type != QEvent::Wheel)
        return false;
    auto *target = qobject_cast<QWidget *>(watched);
    // isAncestorOf holds only within one window, so input to separate windows is left alone.
    if (!target || (target != this && !isAncestorOf(target)))
        return false;
    // Qt offers input to the widget under the pointer and then, as a
    // non-spontaneous copy, to its parents: act on the first offer only.
    if (!event->spontaneous())
        return false;
    // Presses and the wheel count as user activity; mere pointer movement does not.
    if (type == QEvent::MouseButtonPress || type == QEvent::Wheel)
        m_flow->userActivity();
    if (type == QEvent::Wheel)
        return false;
    return handleDrag(target, event);
}

void DashboardScreen::resizeEvent(QResizeEvent *)
{
    // Crossing the limit between the layouts needs a rebuild, which ends in relayout itself; other
    // sizes only need new geometry.
    if (wideWindow() != m_wide)
        rebuild();
    else
        relayout();
}

void DashboardScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_theme.current().pageBackground);
    // True once the first frame has been painted, so the code below runs a single time.
    if (m_firstFrame)
        return;
    m_firstFrame = true;
    // Deferred until this paint has returned, so the listeners do not run in the middle of
    // painting.
    QTimer::singleShot(0, this, [this] {
        qCInfo(core::lcDashboardUi) << "Dashboard first frame drawn";
        emit firstFrameDrawn();
        m_flow->firstFrameDrawn();
    });
}

} // namespace quenli::ui::dashboard
