/*
 * Drives a whole dashboard page with simulated pointer and key input and checks the widgets,
 * stored preferences and requests that result. Each case builds its own ScreenFixture, gives its
 * transport canned replies where data is needed, opens the page or makes one itself, and then
 * changes state through the backend's providers or through WindowInput. Replies have to be
 * registered before the step that asks for them. Many effects arrive some event loop turns later,
 * so the QTRY macros wait for a result, while a plain QCOMPARE or QVERIFY demands that it already
 * holds.
 */
#include "tst_dashboard_screen.h"

#include "metatypes.h"
#include "screen_fixture.h"
#include "support/window_input.h"
#include "ui/banners/banner_layer.h"
#include "ui/banners/notification_banner.h"
#include "ui/dashboard/content_area.h"
#include "ui/dashboard/dashboard_header.h"
#include "ui/dashboard/drawer_controller.h"
#include "ui/dashboard/resize_handle.h"
#include "ui/kit/overlay_layer.h"
#include "ui/kit/reorderable_column.h"
#include "ui/kit/row_list_view.h"
#include "ui/messages/attachment_strip.h"
#include "ui/messages/composer.h"
#include "ui/messages/message_list_view.h"
#include "ui/messages/row_layout.h"
#include "ui/panels/channel_item.h"
#include "ui/panels/channel_sidebar.h"
#include "ui/voice/incoming_call_overlay.h"

#include <QAbstractButton>
#include <QCoroTimer>
#include <QLabel>
#include <QTimer>

using namespace quenli;
using namespace quenli::testing;
using ui::dashboard::MainContent;

namespace {

/// A horizontal drag of `dx` pixels starting at `from` (in `screen`) through
/// its window; with a step delay, slowly enough to be no fling.
void drag(QWidget *screen, QPoint from, int dx, int stepDelayMs = -1)
{
    WindowInput input(screen);
    const QPoint start = WindowInput::at(screen, from);
    input.moveTo(start);
    input.press(start);
    const int steps = 6;
    // Each target is worked out from the start rather than from the last position, so rounding
    // never adds up: a dx of -300 gives -50, -100 and so on, and the sixth step lands exactly on
    // start + dx.
    for (int i = 1; i <= steps; ++i) {
        // The default of -1 skips the wait, and the moves follow each other without a pause.
        if (stepDelayMs > 0)
            QTest::qWait(stepDelayMs);
        input.moveTo(start + QPoint(dx * i / steps, 0));
    }
    input.release(start + QPoint(dx, 0));
}

// Selects a server s1 that holds the given channels, with channel_order taken from their order in
// the array. Call it after the page is open when the test is about the page following the change;
// it does not settle, so callers wait for the widgets themselves.
void selectServerWithChannels(ScreenFixture &f, const QJsonArray &channels)
{
    QStringList order;
    for (const QJsonValue &channel : channels)
        order.append(channel.toObject().value(s(u"id")).toString());
    const QJsonObject server { { s(u"id"), s(u"s1") }, { s(u"name"), s(u"Studio") },
        { s(u"icon_url"), QJsonValue::Null }, { s(u"owner_id"), s(u"me") },
        { s(u"created_at"), s(u"2026-01-01T00:00:00Z") }, { s(u"channel_order"), QJsonArray::fromStringList(order) },
        { s(u"category_order"), QJsonArray() }, { s(u"role_order"), QJsonArray() } };
    // Three requests feed the selection: the user's server_order, the server rows and the channels
    // of s1. Their replies must be in place before the refresh below sends the first of them.
    for (int i = 0; i < 4; ++i) {
        f.transport->on("GET", s(u"/rest/v1/users?select=server_order&id=eq.me"), 200,
            body(QJsonObject { { s(u"server_order"), QJsonArray { s(u"s1") } } }));
        f.transport->on("GET", s(u"/rest/v1/servers?select=*&id=in."), 200, body(QJsonArray { server }));
        f.transport->on("GET", s(u"/rest/v1/channels?select=*&server_id=eq.s1"), 200, body(channels));
    }
    // The refresh comes before the selection, so that the server list is asked for s1 before
    // anything points at it.
    runTask(f.backend->servers().serversProvider.get().refresh());
    f.backend->servers().selectedServerIdProvider.set(s(u"s1"));
}

} // namespace

void TestDashboardScreen::layoutFollowsWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("wide");
    // The rows sit on either side of the switch: 768 is the last narrow width and 769 the first
    // wide one, so a comparison that is off by one fails a row.
    QTest::newRow("768: narrow") << 768 << false;
    QTest::newRow("769: wide") << 769 << true;
}

void TestDashboardScreen::layoutFollowsWidth()
{
    QFETCH(int, width);
    QFETCH(bool, wide);
    ScreenFixture f;
    auto &screen = f.open(QSize(width, 700));
    QCOMPARE(screen.isWide(), wide);
    // The handle and the sidebar drawer are tested for existence, since each is there in one
    // layout only. The menu button exists in both and is merely hidden when the page is wide.
    QCOMPARE(f.find(s(u"dashboard.sidebarHandle")) != nullptr, wide);
    QCOMPARE(f.find(s(u"dashboard.sidebarDrawer")) != nullptr, !wide);
    QCOMPARE(f.find<QWidget>(s(u"header.menu"))->isVisible(), !wide);
    // Crossing the line switches at once, and back.
    screen.resize(wide ? 768 : 769, 700);
    // Nothing waits here, so the new layout must be in place when resize() returns. The 768 row
    // grows to 769 and the 769 row shrinks to 768, which covers both directions.
    QCOMPARE(screen.isWide(), !wide);
    QCOMPARE(f.find(s(u"dashboard.sidebarHandle")) != nullptr, !wide);
}

void TestDashboardScreen::builtForTheWindowWidth_data()
{
    // The rows are shared, so a change to the columns width and wide has to suit both tests.
    layoutFollowsWidth_data();
}

void TestDashboardScreen::builtForTheWindowWidth()
{
    QFETCH(int, width);
    QFETCH(bool, wide);
    ScreenFixture f;
    // Declared before the page on purpose: locals are destroyed in reverse order, so the page
    // leaves its parent's child list before the window goes. The other way round the window would
    // delete a stack object.
    QWidget window;
    window.resize(width, 700);
    window.show();
    // Made inside a shown window, the page has the layout of the window's
    // width before any layout has sized it: nothing is built twice.
    ui::dashboard::DashboardScreen page(f.deps(), *f.theme, &window);
    QCOMPARE(page.isWide(), wide);
    QCOMPARE(page.findChild<QWidget *>(s(u"dashboard.sidebarHandle")) != nullptr, wide);
    QCOMPARE(page.findChild<QWidget *>(s(u"dashboard.sidebarDrawer")) != nullptr, !wide);
}

void TestDashboardScreen::widthsStoredClampedWhenDragEnds_data()
{
    QTest::addColumn<QString>("handle");
    QTest::addColumn<int>("dx");
    QTest::addColumn<QString>("key");
    QTest::addColumn<double>("stored");
    // The drags are long enough to overshoot, so the expected value is the limit itself and not a
    // start width plus dx.
    QTest::newRow("sidebar past 480") << s(u"dashboard.sidebarHandle") << 400 << s(u"quenli-sidebar-width") << 480.0;
    QTest::newRow("sidebar below 180") << s(u"dashboard.sidebarHandle") << -200 << s(u"quenli-sidebar-width") << 180.0;
    // The member panel lies to the right of its handle, so the direction is reversed: dragging
    // right narrows the panel down to 140, and dragging left widens it up to 400.
    QTest::newRow("members to the right stop at 140")
        << s(u"dashboard.membersHandle") << 200 << s(u"quenli-members-width") << 140.0;
    QTest::newRow("members to the left stop at 400")
        << s(u"dashboard.membersHandle") << -400 << s(u"quenli-members-width") << 400.0;
}

void TestDashboardScreen::widthsStoredClampedWhenDragEnds()
{
    QFETCH(QString, handle);
    QFETCH(int, dx);
    QFETCH(QString, key);
    QFETCH(double, stored);
    ScreenFixture f;
    f.signIn();
    auto &screen = f.open(QSize(1400, 800));
    // The member panel's handle appears only after a server is open and the panel is switched on.
    // The toggle flips the current state, so a second call would hide the panel again.
    if (key == QLatin1String("quenli-members-width")) {
        selectServerWithChannels(f, QJsonArray { channelRow(s(u"general")) });
        screen.flow().toggleShowMembers();
        f.settle();
    }
    auto *strip = f.find<ui::dashboard::ResizeHandle>(handle);
    QVERIFY(strip && strip->isVisible());
    WindowInput input(&screen);
    const QPoint at = WindowInput::at(strip);
    input.moveTo(at);
    input.press(at);
    // For a dx of 400 the moves go to 100, 200, 300 and 400 pixels from the press. The button
    // stays down, which lets the checks below look at the drag before it ends.
    for (int i = 1; i <= 4; ++i)
        input.moveTo(at + QPoint(dx * i / 4, 0));
    QVERIFY(strip->isDragging());
    f.settle();
    // Mid-drag the width follows, clamped, but nothing is stored yet.
    const double live = key == QLatin1String("quenli-sidebar-width") ? screen.flow().sidebarWidth()
                                                                     : screen.flow().membersWidth(false);
    QCOMPARE(live, stored);
    QVERIFY(!f.context->preferences().contains(key));
    input.release(at + QPoint(dx, 0));
    // A key that is still missing reads as -1, which no row expects, so the check keeps waiting
    // until the width is written.
    QTRY_COMPARE(f.context->preferences().getDouble(key).value_or(-1), stored);
    QVERIFY(!strip->isDragging());
    // The stored number alone is not enough: the panel on the page must end up at that width too.
    if (key == QLatin1String("quenli-sidebar-width"))
        QTRY_COMPARE(f.find(s(u"channelSidebar"))->width(), int(stored));
    else
        QTRY_COMPARE(screen.contentArea()->memberPanel()->width(), int(stored));
}

void TestDashboardScreen::drawerDrags_data()
{
    QTest::addColumn<bool>("server");
    QTest::addColumn<int>("dx");
    // The sidebar and members columns hold the drawers' positions once they have come to rest, 0
    // for closed and 1 for fully open.
    QTest::addColumn<double>("sidebar");
    QTest::addColumn<double>("members");
    QTest::addColumn<int>("stepDelay");
    QTest::newRow("home view, leftward: no member drawer") << false << -300 << 0.0 << 0.0 << -1;
    QTest::newRow("server view, leftward: the member drawer") << true << -300 << 0.0 << 1.0 << -1;
    QTest::newRow("home view, rightward: the sidebar drawer") << false << 300 << 1.0 << 0.0 << -1;
}

void TestDashboardScreen::drawerDrags()
{
    QFETCH(bool, server);
    QFETCH(int, dx);
    QFETCH(double, sidebar);
    QFETCH(double, members);
    QFETCH(int, stepDelay);
    ScreenFixture f;
    f.signIn();
    // At 700 pixels the page is in its narrow layout, the one with a sidebar drawer.
    auto &screen = f.open(QSize(700, 600));
    if (server) {
        selectServerWithChannels(f, QJsonArray { channelRow(s(u"general")) });
        f.settle();
    }
    // The drag starts in the middle of the page, so 300 pixels either way end at x 650 or x 50,
    // still inside it.
    drag(&screen, QPoint(350, 300), dx, stepDelay);
    // After the release a drawer may still be on its way, so both positions are waited for before
    // visibility is checked.
    QTRY_COMPARE(screen.drawers().sidebar(), sidebar);
    QTRY_COMPARE(screen.drawers().members(), members);
    f.settle();
    QCOMPARE(f.find(s(u"dashboard.memberDrawer"))->isVisible(), members > 0);
    QCOMPARE(f.find(s(u"dashboard.sidebarDrawer"))->isVisible(), sidebar > 0);
    QCOMPARE(f.find(s(u"dashboard.scrim"))->isVisible(), sidebar > 0 || members > 0);
    if (sidebar > 0 || members > 0) {
        // A click on the scrim beside the open drawer closes the drawers.
        WindowInput input(&screen);
        QWidget *scrim = f.find(s(u"dashboard.scrim"));
        // The click must miss the drawer: the sidebar covers the left side, so it goes 10 pixels
        // in from the right edge, and for the member drawer 10 pixels in from the left. A scrim
        // 700 wide gives x 690 or x 10.
        const QPoint bare = WindowInput::at(scrim, QPoint(sidebar > 0 ? scrim->width() - 10 : 10, 300));
        // Confirms that the scrim is what lies under the point; otherwise a drawer could swallow
        // the click and the wait below would fail with no hint why.
        QCOMPARE(input.widgetAt(bare), scrim);
        input.click(bare);
        QTRY_COMPARE(screen.drawers().sidebar() + screen.drawers().members(), 0.0);
    }
}

// Walks one page through the friends view, a conversation, a text channel and a voice channel. The
// steps build on each other, so their order matters.
void TestDashboardScreen::headerFollowsView()
{
    ScreenFixture f;
    f.signIn();
    f.cacheUser(s(u"f-1"), s(u"Bob"));
    auto &screen = f.open();
    // Looked up once and used to the end: the label has to outlive the changes of view, with only
    // its text changing.
    auto *title = f.find<QLabel>(s(u"header.title"));
    QCOMPARE(title->text(), s(u"Friends"));
    QVERIFY(f.find(s(u"friendsPage")));

    f.backend->social().selectedFriendIdProvider.set(s(u"f-1"));
    QTRY_COMPARE(title->text(), s(u"Bob"));
    QVERIFY(f.find<QWidget>(s(u"header.voiceCall"))->isVisible());
    QVERIFY(f.find<QWidget>(s(u"header.pinned"))->isVisible());
    QVERIFY(!f.find<QWidget>(s(u"header.members"))->isVisible());
    QCOMPARE(screen.mainContent(), MainContent::Conversation);

    // The friend is not deselected first: selecting a server is enough to leave the conversation.
    selectServerWithChannels(f, QJsonArray { channelRow(s(u"general")), channelRow(s(u"Lounge"), s(u"voice")) });
    // The state opens the first text channel; the header follows.
    QTRY_COMPARE(title->text(), s(u"general"));
    QVERIFY(f.find<QWidget>(s(u"header.members"))->isVisible());
    QVERIFY(!f.find<QWidget>(s(u"header.voiceCall"))->isVisible());
    QCOMPARE(screen.mainContent(), MainContent::ChannelChat);
    QVERIFY(f.find(s(u"messageInput")));

    f.backend->servers().selectedChannelIdProvider.set(s(u"Lounge"));
    QTRY_COMPARE(title->text(), s(u"Lounge"));
    QVERIFY(!f.find<QWidget>(s(u"header.pinned"))->isVisible());
    QCOMPARE(screen.mainContent(), MainContent::VoiceChannel);
}

void TestDashboardScreen::composersAttachThroughThePlatformDialog()
{
    ScreenFixture f;
    f.signIn();
    f.cacheUser(s(u"f-1"), s(u"Bob"));
    f.open();
    QStringList paths;
    for (const QString &name : { s(u"one.png"), s(u"notes.txt") }) {
        // The file is closed when it goes out of scope at the end of each pass, so its bytes are
        // on disk before a composer picks it.
        QFile file(f.dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("bytes");
        paths.append(file.fileName());
    }
    // Set once for both composers: each pickFiles() call below gets the same two paths.
    f.fakes.files.nextOpen = paths;

    f.backend->social().selectedFriendIdProvider.set(s(u"f-1"));
    ui::messages::Composer *direct = nullptr;
    // The macro evaluates its expression again on each try, so the assignment inside it looks the
    // composer up anew until it exists.
    QTRY_VERIFY((direct = f.find<ui::messages::Composer>(s(u"dmMessageInput"))));
    QTRY_COMPARE(direct->model().hint, s(u"Message Bob"));
    direct->pickFiles();
    QCOMPARE(direct->attachmentStrip()->tileCount(), 2);
    // The second path is notes.txt, which is no image and therefore has the plain type.
    QCOMPARE(direct->pendingFiles().at(1).type, s(u"file"));

    selectServerWithChannels(f, QJsonArray { channelRow(s(u"general")) });
    ui::messages::Composer *channel = nullptr;
    QTRY_VERIFY((channel = f.find<ui::messages::Composer>(s(u"messageInput"))));
    QTRY_COMPARE(channel->model().hint, s(u"Message #general"));
    channel->pickFiles();
    QCOMPARE(channel->attachmentStrip()->tileCount(), 2);
    QCOMPARE(channel->pendingFiles().first().name, s(u"one.png"));
}

void TestDashboardScreen::channelSidebarChangesRowsInPlace()
{
    ScreenFixture f;
    f.signIn();
    f.open();
    selectServerWithChannels(f, QJsonArray { channelRow(s(u"general")), channelRow(s(u"random")) });
    ui::panels::ChannelSidebar *sidebar = nullptr;
    QTRY_VERIFY(
        (sidebar = f.find<ui::panels::ChannelSidebar>(s(u"channelSidebar"))) && sidebar->column()->rows().size() == 2);
    f.settle();
    // A QPointer turns null when its widget is deleted, so a sidebar that rebuilt its rows would
    // show up in the checks below; a raw pointer would dangle instead.
    QPointer<ui::panels::ChannelItem> general = sidebar->channelItem(s(u"general"));
    QPointer<ui::panels::ChannelItem> random = sidebar->channelItem(s(u"random"));

    f.backend->servers().selectedChannelIdProvider.set(s(u"random"));
    QTRY_VERIFY(random->model().selected);
    WindowInput input(sidebar);
    input.click(WindowInput::at(general, QPoint(40, 10)));
    // The selection itself must change within the click, while the rows' marks may follow a little
    // later and are waited for.
    QCOMPARE(f.backend->servers().selectedChannelIdProvider.read(), std::optional(s(u"general")));
    QTRY_VERIFY(general->model().selected && !random->model().selected);
    // A new selection changes two rows; their widgets stay.
    QVERIFY(general && random);
    // The id must still lead to the same widget, not to a second one made beside it.
    QCOMPARE(sidebar->channelItem(s(u"general")), general.data());
}

void TestDashboardScreen::offlineBarWhileDisconnected()
{
    ScreenFixture f;
    f.open();
    auto *bar = f.find<QWidget>(s(u"dashboard.offline"));
    // The bar exists from the start and is only shown and hidden, so one pointer serves the whole
    // test.
    QVERIFY(!bar->isVisible());
    f.fakes.connectivity.change({ platform::ConnectionKind::None });
    QTRY_VERIFY(bar->isVisible());
    f.fakes.connectivity.change({ platform::ConnectionKind::Ethernet });
    QTRY_VERIFY(!bar->isVisible());
}

void TestDashboardScreen::callCardHoldsBannersBack()
{
    ScreenFixture f;
    f.signIn();
    auto &screen = f.open();
    f.backend->voice().incomingCallProvider.set(
        friendship(s(u"fr-1"), s(u"f-1"), models::CallStatus::Ringing, s(u"f-1")));
    QTRY_VERIFY(screen.incomingCallCard());
    providers::NotificationBannerData banner;
    banner.id = s(u"b-1");
    banner.title = s(u"Bob \u2022 #general");
    banner.content = s(u"hello");
    banner.channelId = s(u"general");
    banner.serverId = s(u"s1");
    f.backend->banners().get().show(banner);
    // Gives the banner time to appear. Without this the check that no banner card is there could
    // pass simply because nothing had run yet.
    f.settle();
    QVERIFY(screen.incomingCallCard());
    QVERIFY(!screen.bannerLayer()->card());

    // The call card goes: the waiting banner comes.
    f.backend->voice().incomingCallProvider.set(std::nullopt);
    QTRY_VERIFY(screen.bannerLayer()->card());
    QCOMPARE(screen.bannerLayer()->card()->data().id, s(u"b-1"));
    QVERIFY(!screen.incomingCallCard());
}

void TestDashboardScreen::directMessageViewShowsCallOnlyWithItsFriend()
{
    ScreenFixture f;
    f.signIn();
    auto &screen = f.open();
    f.backend->social().selectedFriendIdProvider.set(s(u"f-1"));
    // The call is with f-2 while the conversation with f-1 is open, so the page must stay on the
    // messages and offer no way to switch to the call.
    f.backend->voice().activeCallFriendIdProvider.set(s(u"f-2"));
    f.settle();
    QCOMPARE(screen.mainContent(), MainContent::Conversation);
    QVERIFY(f.find(s(u"dmMessageList")));
    QVERIFY(!f.find<QWidget>(s(u"header.callToggle"))->isVisible());

    // With the call now belonging to the open friend, the page goes to the call view by itself;
    // the button is needed only to go back.
    f.backend->voice().activeCallFriendIdProvider.set(s(u"f-1"));
    QTRY_COMPARE(screen.mainContent(), MainContent::DirectCall);
    QVERIFY(f.find(s(u"directCallView")));
    auto *toggle = f.find<QAbstractButton>(s(u"header.callToggle"));
    QCOMPARE(toggle->toolTip(), s(u"Open Chat"));
    // The header lays out its new buttons before a hand reaches them.
    f.settle();
    WindowInput input(&screen);
    input.click(toggle);
    QTRY_COMPARE(screen.mainContent(), MainContent::Conversation);
    // The tooltip names what the next click does, so it changes along with the view.
    QCOMPARE(toggle->toolTip(), s(u"Show Call"));
}

void TestDashboardScreen::callButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("friendInCall");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("Video Call rings, then turns the camera on")
        << s(u"header.videoCall") << false << QStringList { s(u"join f-1 ringing"), s(u"joined"), s(u"camera") };
    QTest::newRow("Voice Call rings, no camera")
        << s(u"header.voiceCall") << false << QStringList { s(u"join f-1 ringing"), s(u"joined") };
    QTest::newRow("Join Call joins without ringing")
        << s(u"header.joinCall") << true << QStringList { s(u"join f-1 silent"), s(u"joined") };
}

void TestDashboardScreen::callButtons()
{
    QFETCH(QString, button);
    QFETCH(bool, friendInCall);
    QFETCH(QStringList, calls);
    ScreenFixture f;
    // The call service reads who is in a call when it starts: the backend says
    // so, rather than a cell set that its answer could overwrite a turn later.
    if (friendInCall)
        f.transport->always("GET", s(u"call_status=neq.idle"), 200,
            body(QJsonArray { friendship(s(u"fr-1"), s(u"f-1"), models::CallStatus::Active).toJson() }));
    f.signIn();
    auto &screen = f.open();
    QStringList log;
    ui::dashboard::CallActions actions;
    // The strings are taken by value because a coroutine keeps its own copies of such parameters;
    // references could dangle once it resumes after the timer.
    actions.joinCall = [&log](QString, QString friendId, QString, QString, bool ring) -> QCoro::Task<> {
        log.append(s(u"join ") + friendId + (ring ? s(u" ringing") : s(u" silent")));
        // The camera must wait for the call to have started.
        QTimer timer;
        timer.setSingleShot(true);
        // For these 20 ms the call is joining but not joined, so a camera switched on without
        // waiting would be logged too early and break the expected order.
        timer.start(20);
        co_await timer;
        log.append(s(u"joined"));
    };
    // The co_return is what makes this lambda a coroutine; without it the body would have to build
    // and return a task itself.
    actions.toggleCamera = [&log]() -> QCoro::Task<> {
        log.append(s(u"camera"));
        co_return;
    };
    // Set before any button is pressed, so that the click reaches the logging actions.
    screen.setCallActions(actions);
    f.backend->social().selectedFriendIdProvider.set(s(u"f-1"));
    // The call service sets the friends in a call from the friendships once they are in.
    QVERIFY(waitUntil([&f] { return f.backend->social().friendshipsProvider.read().isLoaded; }));
    if (friendInCall)
        QVERIFY(waitUntil([&f] { return f.backend->voice().friendsInCallProvider.read().contains(s(u"f-1")); }));
    f.settle();
    QAbstractButton *pressed = nullptr;
    WindowInput input(&screen);
    // Shown is not enough: the header places a new button a turn later, and the click goes where it is drawn.
    QTRY_VERIFY((pressed = f.find<QAbstractButton>(button)) && pressed->isVisible()
        && input.widgetAt(WindowInput::at(pressed)) == pressed);
    input.click(pressed);
    QTRY_COMPARE(log, calls);
    // The wait above ends as soon as the log matches. Settling and comparing again catches an
    // entry that comes later, such as a camera switched on after a voice call.
    f.settle();
    QCOMPARE(log, calls);
}

void TestDashboardScreen::incomingCallCard_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("cached");
    QTest::newRow("join") << s(u"incomingCall.join") << true;
    QTest::newRow("dismiss") << s(u"incomingCall.dismiss") << true;
    // An empty answer means that no button is clicked and the card is left to run out.
    QTest::newRow("time-out") << QString() << true;
    QTest::newRow("a caller not yet cached is fetched") << s(u"incomingCall.dismiss") << false;
}

void TestDashboardScreen::incomingCallCard()
{
    QFETCH(QString, answer);
    QFETCH(bool, cached);
    // Only the row that waits for the time-out gets the short limit of 500 ms. The others get 30
    // seconds, so the card does not expire while the test is still looking at it.
    ScreenFixture f(answer.isEmpty() ? std::chrono::milliseconds(500) : std::chrono::seconds(30));
    f.signIn();
    if (cached)
        f.cacheUser(s(u"f-1"), s(u"Bob"));
    else
        f.transport->on("GET", s(u"users?select=*&id=in."), 200, body(QJsonArray { userRow(s(u"f-1"), s(u"Bob")) }));
    auto &screen = f.open();
    f.backend->voice().incomingCallProvider.set(
        friendship(s(u"fr-1"), s(u"f-1"), models::CallStatus::Ringing, s(u"f-1")));
    QTRY_VERIFY(screen.incomingCallCard());
    // Centred at the top of the page.
    QCOMPARE(screen.incomingCallCard()->x(), (screen.width() - ui::voice::IncomingCallOverlay::kWidth) / 2);
    auto *name = f.find<QLabel>(s(u"incomingCall.name"));
    // Checked without waiting, as the fetched name replaces this placeholder once the reply is in.
    if (!cached)
        QCOMPARE(name->text(), s(u"Unknown"));
    QTRY_COMPARE(name->text(), s(u"Bob"));
    if (!answer.isEmpty()) {
        // Answered once it has slid in under the top edge.
        QTRY_COMPARE(screen.incomingCallCard()->y(), 0);
        WindowInput input(&screen);
        input.click(f.find<QAbstractButton>(answer));
    }
    if (answer == QLatin1String("incomingCall.join")) {
        // Joined: the conversation with the caller opens.
        QTRY_COMPARE(f.backend->social().selectedFriendIdProvider.read(), std::optional(s(u"f-1")));
        QVERIFY(!f.backend->servers().selectedServerIdProvider.read());
        // The checks below are for a declined call and do not apply to this row.
        return;
    }
    // Declined, by the button or by nobody answering in time.
    QTRY_VERIFY(f.transport->count("PATCH", s(u"friendships?id=eq.fr-1")) == 1);
    // Declining writes the status active, not idle, and clears the caller. Whole objects are
    // compared, so an extra field fails, and so does a caller id that is left out instead of sent
    // as null.
    for (const auto &request : f.transport->requests()) {
        if (request.method == "PATCH" && targetOf(request).contains(s(u"friendships")))
            QCOMPARE(QJsonDocument::fromJson(request.body).object(),
                (QJsonObject { { s(u"call_status"), s(u"active") }, { s(u"call_caller_id"), QJsonValue::Null } }));
    }
    QVERIFY(!f.backend->social().selectedFriendIdProvider.read());
}

void TestDashboardScreen::pinnedDialogBox_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QRect>("box");
    // On a page of 1000 by 700, 90 % is 900 by 630. The remaining 100 and 70 pixels are split
    // evenly, which puts the corner at 50, 35.
    QTest::newRow("wide: 90 % each way") << 1000 << QRect(50, 35, 900, 630);
    QTest::newRow("narrow: the whole page") << 700 << QRect(0, 0, 700, 700);
}

void TestDashboardScreen::pinnedDialogBox()
{
    QFETCH(int, width);
    QFETCH(QRect, box);
    ScreenFixture f;
    f.signIn();
    auto &screen = f.open(QSize(width, 700));
    f.backend->social().selectedFriendIdProvider.set(s(u"f-1"));
    // The pin button shows up with the conversation, so the header needs time to place it before
    // its position is used for the click.
    f.settle();
    auto *pin = f.find<QAbstractButton>(s(u"header.pinned"));
    WindowInput input(&screen);
    input.click(pin);
    QTRY_VERIFY(screen.pinnedDialog());
    QCOMPARE(screen.pinnedDialog()->content()->geometry(), box);
    // The direct-message pins of the pair are read.
    QTRY_VERIFY(f.transport->count("GET", s(u"direct_messages")) > 0);
    input.click(f.find<QAbstractButton>(s(u"pinnedPanel.close")));
    QTRY_VERIFY(!screen.pinnedDialog());
}

void TestDashboardScreen::handlesFollowTheTheme()
{
    ScreenFixture f;
    f.open(QSize(1200, 800));
    auto *handle = f.find(s(u"dashboard.sidebarHandle"));
    QVERIFY(handle);
    // grab() renders the handle anew on each call, so the sampled pixel is the colour it would
    // paint now, whether or not the window has repainted.
    const auto shown = [handle] { return handle->grab().toImage().pixelColor(3, handle->height() / 2); };
    QCOMPARE(shown(), f.theme->current().extension.panelBackground);
    // Switched while shown: no strip of the dark panels stays between the light ones.
    f.themeMode->setTheme(config::ThemeMode::Light);
    QTRY_VERIFY(!f.theme->current().dark);
    // The expected colour comes from a light theme built here and not from the fixture's current
    // one, so the check does not depend on what the theme object reports.
    QCOMPARE(shown(), config::buildLightTheme().extension.panelBackground);
}

void TestDashboardScreen::conversationOpensTheUserCardForBots()
{
    ScreenFixture f;
    f.signIn();
    // The bot is put in the user cache under the id that the message names as its author, with the
    // username that its text mentions. One message therefore offers both targets the loop clicks.
    QJsonObject bot = userRow(s(u"b-1"), s(u"helper"));
    bot.insert(s(u"is_bot"), true);
    f.backend->auth().userCacheProvider.get().updateLocal(s(u"b-1"), models::User::fromJson(bot));
    const QJsonObject message { { s(u"id"), s(u"m-1") }, { s(u"channel_id"), s(u"general") },
        { s(u"user_id"), s(u"b-1") }, { s(u"content"), s(u"ask @helper") },
        { s(u"created_at"), s(u"2026-01-01T00:00:00Z") } };
    // This reply has to be registered before the channel is opened further down, because opening
    // it loads the messages.
    f.transport->always(
        "GET", s(u"/rest/v1/messages?select=*&channel_id=eq.general"), 200, body(QJsonArray { message }));
    f.transport->always("POST", s(u"/rest/v1/rpc/get_user_profile"), 200, body(QJsonArray { bot }));
    auto &screen = f.open();
    selectServerWithChannels(f, QJsonArray { channelRow(s(u"general")) });
    ui::messages::MessageListView *list = nullptr;
    QTRY_VERIFY((list = screen.findChild<ui::messages::MessageListView *>()) && list->model()
        && list->model()->rowCount() == 1);
    // The row must be laid out before the list can say where its targets lie.
    f.settle();

    WindowInput input(&screen);
    using Kind = ui::messages::HitTarget::Kind;
    // The author's name and the mention of the bot open the user card, as
    // for anyone; only the member list opens the bot's own card.
    for (const Kind kind : { Kind::Author, Kind::Mention }) {
        // Asks row 0 for a point on the target that belongs to b-1. The result is empty if there
        // is no such target, so it is checked before use; the point is relative to the viewport
        // and is mapped to the screen for the click.
        const std::optional<QPoint> at = list->targetPoint(0, int(kind), s(u"b-1"));
        QVERIFY(at);
        input.click(list->viewport()->mapToGlobal(*at));
        QTRY_VERIFY(screen.overlays().top());
        QCOMPARE(screen.overlays().top()->objectName(), s(u"profile.userDialog"));
        // The card has to be gone before the next pass, or it would lie over the list and take the
        // click meant for the mention.
        input.key(Qt::Key_Escape);
        QTRY_VERIFY(!screen.overlays().top());
    }
    QVERIFY(f.errors.isEmpty());
}
