/*
 * Checks the arithmetic behind the dashboard's layout and drawers without creating a window. The
 * tables cover the limit between wide and narrow, the drawer's width, and the three stages of a
 * drag: DrawerDragTracker turns pointer moves into steps and a final speed, drawerDragUpdate()
 * applies a step to the drawer positions, and drawerDragEnd() decides where the drawers settle.
 * Positions run from 0 (closed) to 1 (open). Positive steps and speeds point right, which opens
 * the sidebar but closes the member drawer.
 */
#include "tst_layout_rules.h"

#include "ui/dashboard/drawer_gestures.h"
#include "ui/dashboard/layout_rules.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace quenli::ui::dashboard;

// Registers the enum as a metatype so that it can be a column of the table in
// drawerDragEnd_data().
Q_DECLARE_METATYPE(DrawerSettle)

void TestLayoutRules::wideOrNarrow_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<bool>("wide");
    QTest::newRow("768 is narrow") << 768.0 << false;
    QTest::newRow("769 is wide") << 769.0 << true;
    // The limit lies directly above 768, and a fraction is enough to cross it, so the width must
    // not be rounded to a whole number first.
    QTest::newRow("768.5 is wide") << 768.5 << true;
    QTest::newRow("a phone") << 360.0 << false;
    QTest::newRow("the smallest window") << 800.0 << true;
}

void TestLayoutRules::wideOrNarrow()
{
    QFETCH(double, width);
    QFETCH(bool, wide);
    QCOMPARE(isWideLayout(width), wide);
}

void TestLayoutRules::drawerWidth_data()
{
    QTest::addColumn<double>("window");
    QTest::addColumn<double>("drawer");
    QTest::newRow("300 wide: the minimum") << 300.0 << 304.0;
    // 85 % of 357.6 is 303.96, just under the minimum, and is raised to 304.
    QTest::newRow("357.6 wide gives exactly 304") << 357.6 << 304.0;
    QTest::newRow("400 wide: 85 %") << 400.0 << 340.0;
    // 85 % of 500 is 425, which the maximum cuts to 400.
    QTest::newRow("500 wide: 425 clamped") << 500.0 << 400.0;
    QTest::newRow("768 wide: the maximum") << 768.0 << 400.0;
}

void TestLayoutRules::drawerWidth()
{
    QFETCH(double, window);
    QFETCH(double, drawer);
    QCOMPARE(drawerWidthFor(window), drawer);
}

void TestLayoutRules::drawerDragUpdate_data()
{
    QTest::addColumn<double>("sidebar");
    QTest::addColumn<double>("members");
    QTest::addColumn<bool>("sidebarAnimating");
    QTest::addColumn<bool>("membersAnimating");
    QTest::addColumn<double>("delta");
    QTest::addColumn<bool>("server");
    QTest::addColumn<double>("sidebarAfter");
    QTest::addColumn<double>("membersAfter");
    QTest::addColumn<bool>("clearFocus");
    // Drawer width 320 throughout; the member drawer is 240.
    QTest::newRow("rightward from closed opens the sidebar, dropping the focus")
        << 0.0 << 0.0 << false << false << 32.0 << true << 0.1 << 0.0 << true;
    // The same tenth for the members, but of their own width: 24 of 240.
    QTest::newRow("leftward from closed opens the members with a server")
        << 0.0 << 0.0 << false << false << -24.0 << true << 0.0 << 0.1 << true;
    QTest::newRow("leftward in the home view opens nothing")
        << 0.0 << 0.0 << false << false << -24.0 << false << 0.0 << 0.0 << false;
    // 64 of 320 is 0.2, taken from 0.5.
    QTest::newRow("an open sidebar follows a leftward drag")
        << 0.5 << 0.0 << false << false << -64.0 << true << 0.3 << 0.0 << false;
    // 0.95 plus 0.2 would be 1.15 and is held at 1.
    QTest::newRow("an open sidebar stays at 1") << 0.95 << 0.0 << false << false << 64.0 << true << 1.0 << 0.0 << false;
    QTest::newRow("an open member drawer follows a rightward drag")
        << 0.0 << 0.5 << false << false << 48.0 << true << 0.0 << 0.3 << false;
    QTest::newRow("a member drawer closing stops at 0")
        << 0.0 << 0.1 << false << false << 240.0 << true << 0.0 << 0.0 << false;
    // The sidebar is open too, yet 24 of 240 closes the members by 0.1, from 0.3 to 0.2. The
    // drawer that is animating has priority over the one at rest.
    QTest::newRow("while the member drawer animates, the drag moves it, not the sidebar")
        << 0.4 << 0.3 << false << true << 24.0 << true << 0.4 << 0.2 << false;
    // With both animating, the sidebar takes the drag again and gains 0.1, while the members keep
    // 0.3.
    QTest::newRow("both animating: a rightward drag pulls the sidebar")
        << 0.4 << 0.3 << true << true << 32.0 << true << 0.5 << 0.3 << false;
    QTest::newRow("a rightward drag on a half-open sidebar keeps the focus")
        << 0.2 << 0.0 << true << false << 32.0 << true << 0.3 << 0.0 << false;
    QTest::newRow("no movement does nothing") << 0.0 << 0.0 << false << false << 0.0 << true << 0.0 << 0.0 << false;
}

void TestLayoutRules::drawerDragUpdate()
{
    QFETCH(double, sidebar);
    QFETCH(double, members);
    QFETCH(bool, sidebarAnimating);
    QFETCH(bool, membersAnimating);
    QFETCH(double, delta);
    QFETCH(bool, server);
    QFETCH(double, sidebarAfter);
    QFETCH(double, membersAfter);
    QFETCH(bool, clearFocus);
    // Needs its full name: inside this class the plain name means the test slot, which hides the
    // function. The same goes for drawerDragEnd() below.
    const DrawerDragStep step = quenli::ui::dashboard::drawerDragUpdate(
        DrawerPositions { sidebar, members, sidebarAnimating, membersAnimating }, delta, 320, server);
    // Sums of fractions such as 0.5 - 0.2 are not exact in floating point, so a tiny difference is
    // accepted.
    QVERIFY2(qAbs(step.sidebar - sidebarAfter) < 1e-9, qPrintable(QString::number(step.sidebar)));
    QVERIFY2(qAbs(step.members - membersAfter) < 1e-9, qPrintable(QString::number(step.members)));
    QCOMPARE(step.clearFocus, clearFocus);
}

void TestLayoutRules::drawerDragEnd_data()
{
    QTest::addColumn<double>("sidebar");
    QTest::addColumn<double>("members");
    QTest::addColumn<double>("velocity");
    QTest::addColumn<DrawerSettle>("sidebarEnd");
    QTest::addColumn<DrawerSettle>("membersEnd");
    // Keep leaves a drawer alone; it is expected for the one that was closed when the drag ended.
    // The speed of 50 is no flick, so the position decides, and 0.4 is short of half.
    QTest::newRow("a short slow drag to 0.4 closes the sidebar")
        << 0.4 << 0.0 << 50.0 << DrawerSettle::Close << DrawerSettle::Keep;
    QTest::newRow("past half, slow, opens the sidebar")
        << 0.6 << 0.0 << 0.0 << DrawerSettle::Open << DrawerSettle::Keep;
    // Opening takes a speed above 300, closing one above 200 in the other direction. For the
    // members both directions are mirrored.
    QTest::newRow("a rightward flick opens the sidebar from anywhere")
        << 0.05 << 0.0 << 301.0 << DrawerSettle::Open << DrawerSettle::Keep;
    QTest::newRow("300 exactly is no flick") << 0.3 << 0.0 << 300.0 << DrawerSettle::Close << DrawerSettle::Keep;
    QTest::newRow("a leftward flick closes the sidebar from near open")
        << 0.9 << 0.0 << -201.0 << DrawerSettle::Close << DrawerSettle::Keep;
    // -200 is not yet past the closing limit, so the position of 0.9 decides.
    QTest::newRow("-200 still opens a sidebar past half")
        << 0.9 << 0.0 << -200.0 << DrawerSettle::Open << DrawerSettle::Keep;
    QTest::newRow("a rightward flick closes the members")
        << 0.0 << 0.9 << 201.0 << DrawerSettle::Keep << DrawerSettle::Close;
    // Half itself counts as closed; only a position beyond 0.5 opens.
    QTest::newRow("members at half, slow, close") << 0.0 << 0.5 << 0.0 << DrawerSettle::Keep << DrawerSettle::Close;
    QTest::newRow("members past half, slow, open") << 0.0 << 0.6 << 0.0 << DrawerSettle::Keep << DrawerSettle::Open;
    QTest::newRow("a leftward flick opens the members from anywhere")
        << 0.0 << 0.1 << -301.0 << DrawerSettle::Keep << DrawerSettle::Open;
    QTest::newRow("-300 with members at 0.3 closes them")
        << 0.0 << 0.3 << -300.0 << DrawerSettle::Keep << DrawerSettle::Close;
    // Even a fast flick moves nothing, as no drawer was pulled out during the drag.
    QTest::newRow("both closed: nothing moves") << 0.0 << 0.0 << 900.0 << DrawerSettle::Keep << DrawerSettle::Keep;
}

void TestLayoutRules::drawerDragEnd()
{
    QFETCH(double, sidebar);
    QFETCH(double, members);
    QFETCH(double, velocity);
    QFETCH(DrawerSettle, sidebarEnd);
    QFETCH(DrawerSettle, membersEnd);
    const DrawerDragEnd end = quenli::ui::dashboard::drawerDragEnd(DrawerPositions { sidebar, members }, velocity);
    QCOMPARE(end.sidebar, sidebarEnd);
    QCOMPARE(end.members, membersEnd);
}

void TestLayoutRules::drawerDragTracker_data()
{
    QTest::addColumn<QList<QPointF>>("moves"); // pressed at (0, 0)
    QTest::addColumn<QList<int>>("times");
    QTest::addColumn<QList<double>>("steps"); // NaN: no drag step
    QTest::addColumn<double>("velocity"); // NaN: not a drag
    const double none = std::numeric_limits<double>::quiet_NaN();
    // 7 across stays within the slop, while 9 in the row after next is past it.
    QTest::newRow("within the slop is a tap")
        << QList<QPointF> { { 7, 0 } } << QList<int> { 10 } << QList<double> { none } << none;
    QTest::newRow("more down than across is a scroll")
        << QList<QPointF> { { 10, 20 } } << QList<int> { 10 } << QList<double> { none } << none;
    // The first step is the full 9 from the press, not just the part beyond the slop. The speed
    // runs from the first move to the last: 20 - 9 = 11 in 20 ms, or 550 per second.
    QTest::newRow("past the slop, steps from the press")
        << QList<QPointF> { { 9, 0 }, { 30, 2 }, { 20, 2 } } << QList<int> { 10, 20, 30 }
        << QList<double> { 9, 21, -10 } << 550.0;
    // The last move is at 250 ms, so only those from 150 ms on count: 10 between 200 and 250 ms
    // gives 200 per second. The fast 100 at the start is left out.
    QTest::newRow("speed over the last 100 ms only")
        << QList<QPointF> { { 10, 0 }, { 110, 0 }, { 120, 0 }, { 130, 0 } } << QList<int> { 0, 50, 200, 250 }
        << QList<double> { 10, 100, 10, 10 } << 200.0;
    // A speed needs two moves; with one, the drag still counts as a drag but ends at speed 0.
    QTest::newRow("one step: no speed") << QList<QPointF> { { 40, 0 } } << QList<int> { 10 } << QList<double> { 40 }
                                        << 0.0;
}

void TestLayoutRules::drawerDragTracker()
{
    QFETCH(QList<QPointF>, moves);
    QFETCH(QList<int>, times);
    QFETCH(QList<double>, steps);
    QFETCH(double, velocity);
    quenli::ui::dashboard::DrawerDragTracker drag;
    QVERIFY(!drag.move({ 50, 0 }, 0)); // not pressed
    drag.press({ 0, 0 });
    for (int i = 0; i < moves.size(); ++i) {
        const std::optional<double> step = drag.move(moves[i], times[i]);
        // NaN stands for "no step" and is unequal even to itself, so it is tested with isnan() and
        // never compared.
        QCOMPARE(step.has_value(), !std::isnan(steps[i]));
        if (step)
            QCOMPARE(*step, steps[i]);
    }
    // No speed at all means the press never became a drag, which differs from a drag that ended at
    // speed 0.
    const std::optional<double> speed = drag.release();
    QCOMPARE(speed.has_value(), !std::isnan(velocity));
    if (speed)
        QCOMPARE(*speed, velocity);
    QVERIFY(!drag.isPressed());
}
