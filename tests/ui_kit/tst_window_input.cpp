/*
 * Each test builds a small widget tree, wraps its top widget in a WindowInput and checks which
 * child received the click, drag, wheel step or key sent through it. Targets are given as points
 * of the window, so stacking, mouse grab and focus decide who gets an event.
 */
#include "tst_window_input.h"

#include "support/window_input.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using quenli::testing::WindowInput;

namespace {

/// Records the mouse events it gets.
class Recorder : public QWidget {
public:
    using QWidget::QWidget;
    QList<QEvent::Type> events;

protected:
    // None of the three handlers calls QWidget's own, which would ignore the event and let it
    // travel on to the parent.
    void mousePressEvent(QMouseEvent *) override { events << QEvent::MouseButtonPress; }
    void mouseMoveEvent(QMouseEvent *) override { events << QEvent::MouseMove; }
    void mouseReleaseEvent(QMouseEvent *) override { events << QEvent::MouseButtonRelease; }
};

} // namespace

void TestWindowInput::aClickGoesToWhatIsOnTop()
{
    QWidget window;
    window.resize(300, 200);
    QPushButton button(QStringLiteral("Under"), &window);
    button.setGeometry(20, 20, 120, 40);
    // Created after the button, so it is stacked above it; its 300 by 100 area hides the whole
    // button, which ends at y 60.
    Recorder cover(&window);
    cover.setGeometry(0, 0, 300, 100);
    WindowInput input(&window);
    QSignalSpy clicked(&button, &QPushButton::clicked);

    input.click(&button);

    QCOMPARE(clicked.size(), 0);
    QCOMPARE(cover.events, (QList<QEvent::Type> { QEvent::MouseButtonPress, QEvent::MouseButtonRelease }));
    QCOMPARE(input.widgetAt(WindowInput::at(&button)), &cover);
}

void TestWindowInput::movesAndTheReleaseFollowThePress()
{
    QWidget window;
    window.resize(300, 300);
    Recorder pressed(&window);
    pressed.setGeometry(0, 0, 300, 100);
    Recorder other(&window);
    other.setGeometry(0, 200, 300, 100);
    WindowInput input(&window);

    input.drag(WindowInput::at(&pressed), WindowInput::at(&other), 4);

    // The widget that took the press keeps the pointer until the release.
    QVERIFY(other.events.isEmpty());
    QCOMPARE(pressed.events.first(), QEvent::MouseButtonPress);
    QCOMPARE(pressed.events.last(), QEvent::MouseButtonRelease);
    QCOMPARE(pressed.events.count(QEvent::MouseMove), 4);
}

void TestWindowInput::theWheelGoesToTheControlUnderThePointerOrItsPage()
{
    QScrollArea page;
    page.resize(300, 200);
    auto *content = new QWidget;
    content->setFixedSize(280, 1000);
    auto *combo = new QComboBox(content);
    combo->addItems({ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") });
    combo->setGeometry(10, 10, 120, 30);
    page.setWidget(content);
    WindowInput input(&page);

    // This point lies right of the combo box, which ends at x 130, so the page has to scroll.
    input.wheel(WindowInput::at(content, QPoint(200, 100)), -2);
    QVERIFY(page.verticalScrollBar()->value() > 0);

    // Brings the combo back into view and makes the zero checked at the end mean that the page did
    // not move again.
    page.verticalScrollBar()->setValue(0);
    input.wheel(WindowInput::at(combo), -1);
    // The combo starts at index 0 and one step down selects index 1; it uses up the step.
    QCOMPARE(combo->currentIndex(), 1);
    QCOMPARE(page.verticalScrollBar()->value(), 0);
}

void TestWindowInput::keysAndTextReachTheFocus()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *first = new QLineEdit;
    auto *second = new QLineEdit;
    layout->addWidget(first);
    layout->addWidget(second);
    WindowInput input(&window);
    first->setFocus();
    QSignalSpy entered(second, &QLineEdit::returnPressed);

    input.key(Qt::Key_Tab);
    // Tab has moved the focus to the second field. The emoji is two code points of two UTF-16
    // units each, so typing must not split or drop surrogates.
    input.type(QStringLiteral("@al 👍🏽 é"));
    input.key(Qt::Key_Return);

    QCOMPARE(first->text(), QString());
    QCOMPARE(second->text(), QStringLiteral("@al 👍🏽 é"));
    QCOMPARE(entered.size(), 1);
}
