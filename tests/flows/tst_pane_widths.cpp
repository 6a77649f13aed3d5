/*
 * Checks the width of two side panes after a drag, from a table of start width, horizontal delta
 * and expected result. A positive delta widens the sidebar and narrows the members pane, so the
 * delta is added for one and subtracted for the other before the result is clamped.
 */
#include "tst_pane_widths.h"

#include "flows/pane_widths.h"

#include <QTest>

using namespace quenli::flows;

void TestPaneWidths::panelWidthsAfterDrag_data()
{
    QTest::addColumn<QString>("panel");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("delta");
    QTest::addColumn<bool>("hasPanels");
    QTest::addColumn<double>("after");
    const QString sidebar = QStringLiteral("sidebar");
    const QString members = QStringLiteral("members");
    QTest::newRow("sidebar widens to the right") << sidebar << 270.0 << 30.0 << false << 300.0;
    // 470 + 200 = 670, cut to the maximum of 480.
    QTest::newRow("sidebar stops at 480") << sidebar << 470.0 << 200.0 << false << 480.0;
    QTest::newRow("sidebar stops at 180") << sidebar << 200.0 << -100.0 << false << 180.0;
    QTest::newRow("members narrow to the right") << members << 200.0 << 30.0 << false << 170.0;
    QTest::newRow("members widen to the left") << members << 200.0 << -50.0 << false << 250.0;
    QTest::newRow("members stop at 140") << members << 150.0 << 100.0 << false << 140.0;
    // 280 - 100 = 180 would clear the minimum of 140, but with panels the minimum is 240.
    QTest::newRow("members with panels stop at 240") << members << 280.0 << 100.0 << true << 240.0;
    // Subtracting the negative delta gives 380 + 100 = 480, cut to 400.
    QTest::newRow("members stop at 400") << members << 380.0 << -100.0 << true << 400.0;
    QTest::newRow("a stored width below the minimum comes back clamped") << members << 100.0 << 0.0 << true << 240.0;
}

void TestPaneWidths::panelWidthsAfterDrag()
{
    QFETCH(QString, panel);
    QFETCH(double, width);
    QFETCH(double, delta);
    QFETCH(bool, hasPanels);
    QFETCH(double, after);
    // Only the members function takes hasPanels; the sidebar rows carry false just to fill the
    // column.
    if (panel == QLatin1String("sidebar"))
        QCOMPARE(sidebarWidthAfterDrag(width, delta), after);
    else
        QCOMPARE(membersWidthAfterDrag(width, delta, hasPanels), after);
}
