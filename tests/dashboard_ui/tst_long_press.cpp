/*
 * Drives whole screens from canned replies with simulated mouse input and checks where pressing
 * and holding opens a context menu. One helper performs the hold and copies what it saw into a
 * Held, and checkMenu then judges that record once the menu has been closed. The tests afterwards
 * read the selection, the overlays and the drag state, to show that the hold did not also count as
 * a tap or a drag. Replies have to be registered before the screen opens, and the target row has
 * to be visible before its position is taken.
 */
#include "tst_long_press.h"

#include "screen_fixture.h"
#include "support/window_input.h"
#include "ui/kit/overlay_layer.h"
#include "ui/kit/reorderable_column.h"
#include "ui/panels/category_header.h"
#include "ui/panels/channel_item.h"
#include "ui/panels/channel_sidebar.h"
#include "ui/panels/friend_item.h"
#include "ui/panels/home_sidebar.h"
#include "ui/panels/member_list.h"
#include "ui/panels/server_icon.h"
#include "ui/panels/server_rail.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QMenu>
#include <QScreen>

using namespace quenli;
using namespace quenli::testing;

namespace {

// Every server gets the same channel and category order whatever its id, so s1 and s2 both name
// general, chat, v1 and k1. Only the owner and the name tell them apart.
QJsonObject serverRow(const QString &id, const QString &name, const QString &owner)
{
    return QJsonObject { { s(u"id"), id }, { s(u"name"), name }, { s(u"icon_url"), QJsonValue::Null },
        { s(u"owner_id"), owner }, { s(u"created_at"), s(u"2026-01-01T00:00:00Z") },
        { s(u"channel_order"), QJsonArray { s(u"general"), s(u"chat"), s(u"v1") } },
        { s(u"category_order"), QJsonArray { s(u"k1") } }, { s(u"role_order"), QJsonArray() } };
}

// The one name serves as both username and display name, nested under "users" beside the voice
// flags.
QJsonObject participant(const QString &userId, const QString &name)
{
    return QJsonObject { { s(u"user_id"), userId }, { s(u"muted"), false }, { s(u"deafened"), false },
        { s(u"camera_on"), false }, { s(u"screen_sharing"), false },
        { s(u"users"),
            QJsonObject {
                { s(u"username"), name }, { s(u"display_name"), name }, { s(u"avatar_path"), QJsonValue::Null } } } };
}

/// The user owns "Studio" (s1: general and chat, and the voice channel v1
/// where the user and Bob are, all under the category k1), selected with
/// general open, and is a member of "Other" (s2).
ui::panels::ChannelSidebar *openStudio(ScreenFixture &f)
{
    f.signIn();
    f.transport->always("GET", s(u"/rest/v1/users?select=server_order&id=eq.me"), 200,
        body(QJsonObject { { s(u"server_order"), QJsonArray { s(u"s1"), s(u"s2") } } }));
    const QJsonObject studio = serverRow(s(u"s1"), s(u"Studio"), s(u"me"));
    // This path stops before the list of ids and its reply holds both servers, while the request
    // for s1 alone has its own reply below.
    f.transport->always("GET", s(u"/rest/v1/servers?select=*&id=in."), 200,
        body(QJsonArray { studio, serverRow(s(u"s2"), s(u"Other"), s(u"other")) }));
    f.transport->always("GET", s(u"/rest/v1/servers?select=*&id=eq.s1"), 200, body(QJsonArray { studio }));
    f.transport->always("GET", s(u"/rest/v1/channels?select=*&server_id=eq.s1"), 200,
        body(QJsonArray { channelRow(s(u"general"), s(u"text"), s(u"k1")), channelRow(s(u"chat"), s(u"text"), s(u"k1")),
            channelRow(s(u"v1"), s(u"voice"), s(u"k1")) }));
    f.transport->always("GET", s(u"/rest/v1/channel_categories?select=*&server_id=eq.s1"), 200,
        body(QJsonArray { QJsonObject { { s(u"id"), s(u"k1") }, { s(u"server_id"), s(u"s1") },
            { s(u"name"), s(u"Talk") }, { s(u"created_at"), s(u"2026-01-01T00:00:00Z") } } }));
    f.transport->always("GET", s(u"/rest/v1/voice_participants"), 200,
        body(QJsonArray { participant(s(u"me"), s(u"me")), participant(s(u"u-2"), s(u"Bob")) }));
    f.open();
    // The server list is loaded first, so that s1 is already known when it is selected.
    runTask(f.backend->servers().serversProvider.get().refresh());
    f.backend->servers().selectedServerIdProvider.set(s(u"s1"));
    ui::panels::ChannelSidebar *sidebar = nullptr;
    // The sidebar is looked up again on each pass because it may not exist yet. Both participants
    // must be there, since the tests press at positions counted from their lines, and general must
    // be selected, since the tests later compare against it.
    waitUntil([&] {
        sidebar = f.find<ui::panels::ChannelSidebar>(s(u"channelSidebar"));
        ui::panels::ChannelItem *voice = sidebar ? sidebar->channelItem(s(u"v1")) : nullptr;
        return voice && voice->isVisible() && voice->model().participants.size() == 2
            && f.backend->servers().selectedChannelIdProvider.read() == std::optional(s(u"general"));
    });
    f.settle();
    return sidebar;
}

// Null when no popup is open, and also when the open popup is something other than a QMenu.
QMenu *openMenu()
{
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

/// Presses at `at` and keeps the hand still until a menu opens, for at most
/// `limit`; `held` tells how long that took.
QMenu *holdAt(WindowInput &input, QPoint at, qint64 &held, int limit = 3000)
{
    // The pointer arrives before the clock starts, so the travel is not counted as part of the
    // hold.
    input.moveTo(at);
    QElapsedTimer clock;
    clock.start();
    input.press(at);
    QMenu *menu = nullptr;
    // qWait keeps the event loop running, without which no hold timer could fire. The menu is
    // looked for about every 10 ms, so the measured time can run slightly late, and a place
    // without a menu takes the whole limit.
    while (!(menu = openMenu()) && clock.elapsed() < limit)
        QTest::qWait(10);
    held = clock.elapsed();
    return menu;
}

/// What a hold at one place brought about.
struct Held {
    // While this is false, only `after` has been filled in and the other fields keep their
    // defaults.
    bool opened = false;
    /// From the press to the menu.
    qint64 after = 0;
    /// The release that followed left the menu open.
    bool keptOpen = false;
    /// Where the menu stood, and the pointer.
    QRect shown;
    QPoint at;
    /// The right edge of the window and its screen, which a menu opening
    /// near it keeps inside.
    int rightLimit = 0;
    // Taken from the object names of the menu's items, not from the text they show.
    QStringList entries;
};

/// Holds at `at` until a menu opens, lets go and closes the menu.
Held holdThenRelease(WindowInput &input, const QWidget *window, QPoint at)
{
    Held held;
    QMenu *menu = holdAt(input, at, held.after);
    // The button is let go even when no menu came, so that no press is left hanging for the next
    // step.
    input.release(at);
    if (!menu)
        return held;
    held.opened = true;
    // Comparing with the same pointer means that a menu replaced by another one also counts as not
    // kept open.
    held.keptOpen = openMenu() == menu;
    held.shown = menu->geometry();
    held.at = at;
    // The stricter of the two edges wins. For a window 800 wide at global x 100 on a screen ending
    // at 1919, the limit is min(899, 1919) = 899. The 1 is taken off because QRect::right() also
    // names the last pixel inside.
    held.rightLimit
        = std::min(window->mapToGlobal(QPoint(window->width() - 1, 0)).x(), window->screen()->geometry().right());
    for (const QWidget *entry : menu->findChildren<QWidget *>()) {
        // An item named "contextMenu.item:Kick" is recorded as "Kick"; other child widgets are
        // passed over.
        if (entry->objectName().startsWith(s(u"contextMenu.item:")))
            held.entries.append(entry->objectName().mid(int(qstrlen("contextMenu.item:"))));
    }
    // The menu has to be gone before returning, because openMenu() would take a leftover popup for
    // the result of the next hold. Everything needed from it has been copied by now.
    input.key(Qt::Key_Escape);
    waitUntil([] { return QApplication::activePopupWidget() == nullptr; });
    return held;
}

/// A menu opened by the hold, not by the press, where the hand is, and
/// holding `entry`.
void checkMenu(const Held &held, const QString &entry)
{
    // A failing check leaves this function only, so callers ask QTest::currentTestFailed() before
    // they go on.
    QVERIFY(held.opened);
    // A menu opened by the press itself would be seen after a few milliseconds and fail here.
    QVERIFY2(held.after >= 450, qPrintable(QString::number(held.after)));
    QVERIFY2(held.keptOpen, "the release closed the menu or chose in it");
    // At the pointer, moved left only as far as the edge asks.
    const QString where = QStringLiteral("menu %1,%2 %3 wide, pointer %4,%5, right edge %6")
                              .arg(held.shown.x())
                              .arg(held.shown.y())
                              .arg(held.shown.width())
                              .arg(held.at.x())
                              .arg(held.at.y())
                              .arg(held.rightLimit);
    QVERIFY2(std::abs(held.shown.y() - held.at.y()) <= 2, qPrintable(where));
    // With the right edge at 899, the pointer at 850 and a menu 200 wide, x = 700 passes because
    // the menu then ends at 899. At x = 650 it would end at 849, further left than the edge
    // requires, and fail.
    QVERIFY2(std::abs(held.shown.x() - held.at.x()) <= 2
            || (held.shown.x() < held.at.x() && std::abs(held.shown.right() - held.rightLimit) <= 2),
        qPrintable(where));
    QVERIFY2(held.entries.contains(entry), qPrintable(held.entries.join(u", ")));
}

} // namespace

// `row` is a key into the table of positions in the test, and an empty `entry` means that no menu
// may open.
void TestLongPress::serverRowsOpenTheirMenuWhereHeld_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("entry");
    QTest::newRow("another server's icon in the rail") << s(u"rail") << s(u"Leave Server");
    QTest::newRow("the sidebar's header") << s(u"header") << s(u"Create Category");
    QTest::newRow("a category") << s(u"category") << s(u"Rename Category");
    QTest::newRow("a channel") << s(u"channel") << s(u"Rename Channel");
    QTest::newRow("another's line under a voice channel") << s(u"participant") << s(u"Reset Volume");
    QTest::newRow("the own line: no menu") << s(u"own") << QString();
}

void TestLongPress::serverRowsOpenTheirMenuWhereHeld()
{
    QFETCH(QString, row);
    QFETCH(QString, entry);
    ScreenFixture f;
    ui::panels::ChannelSidebar *sidebar = openStudio(f);
    QVERIFY(sidebar);
    auto *rail = f.find<ui::panels::ServerRail>(s(u"serverRail"));
    WindowInput input(f.screen.get());
    // Participant lines are painted inside the channel's item, so a point is computed instead of
    // looking up a widget. Index 0 lies 14 pixels below the channel's own row, and index 1 one
    // participant height further down.
    const auto voiceLine = [&](int index) {
        return WindowInput::at(sidebar->channelItem(s(u"v1")),
            QPoint(60, ui::panels::ChannelItem::kRowHeight + index * ui::panels::ChannelItem::kParticipantHeight + 14));
    };
    // Participants stand in the order of their ids: the user, then Bob.
    const QHash<QString, QPoint> at { { s(u"rail"), WindowInput::at(rail->serverIcon(s(u"s2"))) },
        { s(u"header"), WindowInput::at(sidebar->header()) },
        { s(u"category"), WindowInput::at(sidebar->categoryHeader(s(u"k1"))) },
        { s(u"channel"), WindowInput::at(sidebar->channelItem(s(u"chat"))) }, { s(u"participant"), voiceLine(1) },
        { s(u"own"), voiceLine(0) } };

    // A row name absent from the table would give the point 0,0, so the names here and in the data
    // must agree.
    const Held held = holdThenRelease(input, f.screen.get(), at.value(row));
    // For the own line the hold runs to its full limit of 3000 ms before this can pass.
    if (entry.isEmpty())
        QVERIFY(!held.opened);
    else
        checkMenu(held, entry);
    if (QTest::currentTestFailed())
        return;
    f.settle();
    // The release after the hold was no tap: nothing else was chosen or opened.
    QCOMPARE(f.backend->servers().selectedServerIdProvider.read(), std::optional(s(u"s1")));
    // In the "channel" case the hand was on chat, so a release taken for a tap would have moved
    // the selection away from general.
    QCOMPARE(f.backend->servers().selectedChannelIdProvider.read(), std::optional(s(u"general")));
    QVERIFY(!f.screen->overlays().top());
    QVERIFY(!rail->column()->isDragging() && !sidebar->column()->isDragging());
}

// Covers two kinds of row: a friend in the home sidebar, then a member in the server panel.
void TestLongPress::friendAndMemberRowsOpenTheirMenuWhereHeld()
{
    {
        // The inner block destroys this fixture before the second one is built, so the two screens
        // never exist together.
        ScreenFixture f;
        f.signIn();
        f.cacheUser(s(u"f-1"), s(u"Fay"));
        f.transport->always(
            "GET", s(u"/rest/v1/friendships"), 200, body(QJsonArray { friendship(s(u"fr-1"), s(u"f-1")).toJson() }));
        f.open();
        f.backend->social().dmLastActivityProvider.get().updateActivity(s(u"f-1"), core::UtcTime::fromMicroseconds(5));
        ui::panels::HomeSidebar *home = nullptr;
        // The item is null until the friendship has been loaded and its row built, and it must be
        // visible before it can be pressed.
        QVERIFY(waitUntil([&] {
            home = f.find<ui::panels::HomeSidebar>(s(u"homeSidebar"));
            return home && home->friendItem(s(u"f-1")) && home->friendItem(s(u"f-1"))->isVisible();
        }));
        WindowInput input(f.screen.get());
        const Held held = holdThenRelease(input, f.screen.get(), WindowInput::at(home->friendItem(s(u"f-1"))));
        checkMenu(held, s(u"Remove Friend"));
        if (QTest::currentTestFailed())
            return;
        // Stricter than checkMenu(), which only asks that the entry is present: an additional
        // entry or another order fails here.
        QCOMPARE(held.entries, (QStringList { s(u"Mute"), s(u"Remove Friend") }));
        f.settle();
        // Held, the conversation did not open.
        QCOMPARE(f.backend->social().selectedFriendIdProvider.read(), std::nullopt);
    }

    ScreenFixture f;
    f.signIn();
    const QJsonArray members { QJsonObject { { s(u"id"), s(u"m-1") }, { s(u"user_id"), s(u"me") },
                                   { s(u"server_id"), s(u"s1") }, { s(u"users"), userRow(s(u"me"), s(u"Me")) } },
        QJsonObject { { s(u"id"), s(u"m-2") }, { s(u"user_id"), s(u"u-2") }, { s(u"server_id"), s(u"s1") },
            { s(u"users"), userRow(s(u"u-2"), s(u"Bob")) } } };
    f.transport->always("GET", s(u"/rest/v1/server_members"), 200, body(members));
    f.transport->always("GET", s(u"/rest/v1/users?select=server_order&id=eq.me"), 200,
        body(QJsonObject { { s(u"server_order"), QJsonArray { s(u"s1") } } }));
    f.transport->always("GET", s(u"/rest/v1/servers?select=*&id=in."), 200,
        body(QJsonArray { serverRow(s(u"s1"), s(u"Studio"), s(u"me")) }));
    auto &screen = f.open();
    f.backend->servers().selectedServerIdProvider.set(s(u"s1"));
    screen.flow().toggleShowMembers();
    ui::panels::MemberList *list = nullptr;
    // An empty rectangle means that Bob's row has no place yet, and its centre would be no use as
    // a point to press.
    QTRY_VERIFY((list = f.find<ui::panels::MemberList>(s(u"serverPanel"))) && list->isVisible()
        && !list->rowRect(s(u"m-2")).isEmpty());
    f.settle();
    WindowInput input(f.screen.get());
    // The row is an area of the list view and not a widget of its own, so its rectangle is mapped
    // through the viewport to a global position.
    const QPoint bob = list->list()->viewport()->mapToGlobal(list->rowRect(s(u"m-2")).center());
    // The signed-in user owns s1 here, and the row held is another member's.
    checkMenu(holdThenRelease(input, f.screen.get(), bob), s(u"Kick"));
    if (QTest::currentTestFailed())
        return;
    f.settle();
    // Held, the profile card did not open.
    QVERIFY(!screen.overlays().top());
}

// Movement must win over holding in both of its forms: on rows that can be dragged it starts a
// drag, and on the header it just cancels the hold.
void TestLongPress::aPressThatMovesIsNoLongPress()
{
    ScreenFixture f;
    ui::panels::ChannelSidebar *sidebar = openStudio(f);
    QVERIFY(sidebar);
    auto *rail = f.find<ui::panels::ServerRail>(s(u"serverRail"));
    WindowInput input(f.screen.get());
    // Rows that may be dragged lift at once and open no menu however long
    // the hand then rests.
    for (ui::kit::ReorderableColumn *column : { rail->column(), sidebar->column() }) {
        // The cast gives both branches the common type QWidget *, which the conditional operator
        // could not find between the two item classes.
        QWidget *row = column == rail->column() ? static_cast<QWidget *>(rail->serverIcon(s(u"s2")))
                                                : sidebar->channelItem(s(u"chat"));
        const QPoint from = WindowInput::at(row);
        input.moveTo(from);
        input.press(from);
        input.moveTo(from + QPoint(0, 6));
        input.moveTo(from + QPoint(0, 12));
        QVERIFY(column->isDragging());
        // Longer than the 450 ms that checkMenu() sets as the least delay, so a hold still
        // counting would have time to open its menu.
        QTest::qWait(800);
        QVERIFY(!openMenu());
        // Ending the drag here lets the next column start with no button held.
        input.release(from + QPoint(0, 12));
        QVERIFY(!column->isDragging());
    }
    // Elsewhere the hold ends when the hand moves away before it is over.
    const QPoint from = WindowInput::at(sidebar->header());
    input.moveTo(from);
    input.press(from);
    // The header is not dragged, so moving 20 pixels sideways has only the hold to end.
    input.moveTo(from + QPoint(20, 0));
    QTest::qWait(800);
    QVERIFY(!openMenu());
    input.release(from + QPoint(20, 0));
    f.settle();
    // Neither the drag that began on chat nor the cancelled press on the header may have selected
    // another channel.
    QCOMPARE(f.backend->servers().selectedChannelIdProvider.read(), std::optional(s(u"general")));
}
