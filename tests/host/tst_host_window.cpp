/*
 * Presses and moves the mouse at the border of a real window and checks the edges reported, the
 * cursor and the resulting size. Window covers the host window with a Content widget that counts
 * presses, and records each call of the system-resize callback. The define must precede the Qt
 * Test headers: it sends simulated mouse events through the native window instead of straight to
 * the widget.
 */
#define QTEST_QPA_MOUSE_HANDLING
// The real window with content covering it, as the module fills it.
#include "tst_host_window.h"

#include "host_window.h"
#include "support/coro_test.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QtTest>

// Needed for the Qt::Edges column in the test data.
Q_DECLARE_METATYPE(Qt::Edges)

namespace {

/// Content that records the presses it gets.
class Content final : public QWidget {
public:
    // Stays 0 when the window takes a border press before the content sees it.
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        ++presses;
        event->accept();
    }
};

struct Window {
    explicit Window(bool frameless = true)
    {
        window.setTitleBarHidden(frameless);
        window.setContent(content);
        // The answer tells the window whether the system took over the resize; on false it resizes
        // by hand.
        window.setSystemResize([this](Qt::Edges edges) {
            started.append(edges);
            return systemResizes;
        });
        // At this size x runs from 0 to 399 and y from 0 to 299, which the points in the tests
        // rely on.
        window.setGeometry(100, 100, 400, 300);
        // Shown by its first frame, once the content is in.
        QTRY_VERIFY(window.isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    quenli::host::HostWindow window;
    Content *content = new Content;
    QList<Qt::Edges> started;
    bool systemResizes = true;
};

} // namespace

void TestHostWindow::pressAtTheBorderStartsASystemResize_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QString>("state");
    QTest::addColumn<Qt::Edges>("edges");
    const Qt::Edges none;
    // Points are in window coordinates. x = 2 and x = 397 both lie two pixels from their outermost
    // column, 0 and 399.
    QTest::newRow("left edge") << QPoint(2, 150) << QString() << Qt::Edges(Qt::LeftEdge);
    QTest::newRow("right edge") << QPoint(397, 150) << QString() << Qt::Edges(Qt::RightEdge);
    QTest::newRow("top edge") << QPoint(200, 0) << QString() << Qt::Edges(Qt::TopEdge);
    QTest::newRow("bottom edge") << QPoint(200, 299) << QString() << Qt::Edges(Qt::BottomEdge);
    QTest::newRow("top-left corner") << QPoint(1, 1) << QString() << (Qt::TopEdge | Qt::LeftEdge);
    QTest::newRow("bottom-right corner") << QPoint(398, 297) << QString() << (Qt::BottomEdge | Qt::RightEdge);
    // With x = 2 a hit and x = 6 a miss, the left border may be 3 to 6 pixels wide.
    QTest::newRow("inside") << QPoint(6, 150) << QString() << none;
    // The same point as "left edge", but a maximised or framed window must leave the press to the
    // content.
    QTest::newRow("maximised") << QPoint(2, 150) << QStringLiteral("maximised") << none;
    QTest::newRow("with a title bar") << QPoint(2, 150) << QStringLiteral("framed") << none;
}

void TestHostWindow::pressAtTheBorderStartsASystemResize()
{
    QFETCH(QPoint, at);
    QFETCH(QString, state);
    QFETCH(Qt::Edges, edges);
    Window w(state != u"framed");
    if (state == u"maximised") {
        w.window.maximize();
        QVERIFY(quenli::testing::waitUntil([&] { return w.window.isMaximized(); }));
    }
    QTest::mousePress(w.content, Qt::LeftButton, {}, w.content->mapFrom(&w.window, at));
    QTest::mouseRelease(w.content, Qt::LeftButton, {}, w.content->mapFrom(&w.window, at));
    // An empty set of edges is false. A press goes either to the resize or to the content, not to
    // both.
    if (edges) {
        QCOMPARE(w.started, QList<Qt::Edges> { edges });
        QCOMPARE(w.content->presses, 0);
    } else {
        QVERIFY(w.started.isEmpty());
        QCOMPARE(w.content->presses, 1);
    }
}

void TestHostWindow::borderShowsTheResizeCursor()
{
    Window w;
    const auto shapeAt = [&](QPoint at) {
        QTest::mouseMove(w.content, w.content->mapFrom(&w.window, at));
        QCoreApplication::processEvents();
        const QCursor *cursor = QGuiApplication::overrideCursor();
        // No override cursor reads as an arrow here.
        return cursor ? cursor->shape() : Qt::ArrowCursor;
    };
    QCOMPARE(shapeAt(QPoint(200, 150)), Qt::ArrowCursor);
    QCOMPARE(shapeAt(QPoint(1, 150)), Qt::SizeHorCursor);
    QCOMPARE(shapeAt(QPoint(200, 298)), Qt::SizeVerCursor);
    QCOMPARE(shapeAt(QPoint(1, 1)), Qt::SizeFDiagCursor);
    QCOMPARE(shapeAt(QPoint(398, 1)), Qt::SizeBDiagCursor);
    QCOMPARE(shapeAt(QPoint(200, 150)), Qt::ArrowCursor);
    // shapeAt() gives an arrow with or without an override, so its removal needs a check of its
    // own.
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestHostWindow::resizesByHandWithoutASystemResize()
{
    Window w;
    w.systemResizes = false;
    w.window.setMinimumSize(QSize(300, 200));
    const QRect before = w.window.geometry();
    QTest::mousePress(w.content, Qt::LeftButton, {}, w.content->mapFrom(&w.window, QPoint(398, 298)));
    QTest::mouseMove(w.content, w.content->mapFrom(&w.window, QPoint(448, 318)));
    // From (398, 298) to (448, 318) is 50 right and 20 down, so 400 by 300 becomes 450 by 320.
    QCOMPARE(w.window.geometry(), QRect(before.topLeft(), before.size() + QSize(50, 20)));
    // Never below the minimum size.
    QTest::mouseMove(w.content, w.content->mapFrom(&w.window, QPoint(10, 10)));
    // (10, 10) is 388 left and 288 up from the press, which would leave 12 by 12.
    QCOMPARE(w.window.geometry().size(), QSize(300, 200));
    QCOMPARE(w.window.geometry().topLeft(), before.topLeft());
    QTest::mouseRelease(w.content, Qt::LeftButton);
    QCOMPARE(w.content->presses, 0);
}
