/*
 * Drives the kit's widgets and checks the state, signals, layout and pixels they end up with.
 * Pointer and key events sent through WindowInput reach a widget by way of its window, so focus
 * and hit testing decide who gets them. Signal handlers append to local lists and counters that
 * are then compared whole, so a surplus signal fails a test just as a missing one does. Changes
 * that take time, such as a hover colour or a turning ring, are polled for in grabbed pictures.
 * The theme test swaps the style of the whole application and puts it back when it ends.
 */
#include "tst_kit_widgets.h"

#include "config/theme.h"
#include "config/theme_manager.h"
#include "config/theme_mode.h"
#include "core/errors.h"
#include "core/preferences.h"
#include "support/coro_test.h"
#include "support/paint_probe.h"
#include "support/themed.h"
#include "support/window_input.h"
#include "ui/kit/async_action.h"
#include "ui/kit/chrome_style.h"
#include "ui/kit/dialog_button.h"
#include "ui/kit/enter_presses_buttons.h"
#include "ui/kit/focus_ring.h"
#include "ui/kit/reorderable_column.h"
#include "ui/kit/scroll_column.h"
#include "ui/kit/settings_rows.h"
#include "ui/kit/snapshot_list_model.h"
#include "ui/kit/spinner.h"

#include <QComboBox>
#include <QCoroSignal>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

using namespace quenli;
using namespace quenli::testing;

namespace {

// The id says which row it is and the text what it shows, so the same id with another text is a
// changed row, not a new one.
struct ModelRow {
    QString id;
    QString text;
    bool operator==(const ModelRow &) const = default;
};

/// Work that waits for a click on `gate`, then fails when `fail` is set.
QCoro::Task<> gatedWork(QPushButton *gate, bool fail)
{
    // A click that comes before this wait has begun is not remembered, so the work must be started
    // before the gate is clicked. The gate must also outlive the task, which holds a bare pointer
    // to it.
    co_await qCoro(gate, &QAbstractButton::clicked);
    if (fail)
        throw core::PlainError(QStringLiteral("The pin is gone"));
}

// Asks the installed style where it puts the parts of the bar. It has to be a subclass because
// initStyleOption() is protected.
class ProbedScrollBar final : public QScrollBar {
public:
    using QScrollBar::QScrollBar;
    QRect arrowRect()
    {
        // The option carries the bar's present range, page step and value, so the answer holds for
        // the state at the time of the call, in the bar's own coordinates.
        QStyleOptionSlider option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, this);
    }
    QRect handleRect()
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    }
};

} // namespace

// Two runs are asked for while the gate is shut, and one click then ends the first. A failure has
// to show in the signal and the error line alike, and a later success has to clear the line again.
void TestKitWidgets::asyncActionOneRunAtATimeWithAnErrorLine()
{
    QLabel errorLine;
    QPushButton trigger;
    ui::kit::AsyncAction action(&errorLine, QStringLiteral("Failed to unpin. "));
    QStringList outcomes;
    connect(&action, &ui::kit::AsyncAction::failed, &action, [&](const QString &text) { outcomes.append(text); });
    connect(&action, &ui::kit::AsyncAction::succeeded, &action, [&] { outcomes.append(QStringLiteral("ok")); });
    QPushButton gate;
    int started = 0;
    auto work = [&](bool fail) {
        // `fail` is copied because it is a parameter of the outer call and is gone once that
        // returns. The gate and the counter belong to the test and outlive both runs, so
        // references do for them.
        return [&, fail] {
            ++started;
            return gatedWork(&gate, fail);
        };
    };

    action.run(work(true), &trigger);
    action.run(work(false), &trigger); // ignored: the first is in flight
    QVERIFY(action.isRunning());
    QVERIFY(!trigger.isEnabled());
    gate.click();
    QVERIFY(waitUntil([&] { return !action.isRunning(); }));
    // Counted inside the work itself: 1 shows that the refused run never called its work, not
    // merely that its result was dropped.
    QCOMPARE(started, 1);
    QVERIFY(trigger.isEnabled());
    QCOMPARE(outcomes.size(), 1);
    QVERIFY(outcomes.first().startsWith(QStringLiteral("Failed to unpin. ")));
    QVERIFY(!errorLine.isHidden());
    QCOMPARE(errorLine.text(), outcomes.first());

    // The error line is still showing from the failed run here, so finding it hidden afterwards
    // proves that this run took it away.
    action.run(work(false), &trigger);
    gate.click();
    QVERIFY(waitUntil([&] { return !action.isRunning(); }));
    QCOMPARE(outcomes.last(), QStringLiteral("ok"));
    QVERIFY(errorLine.isHidden());
}

// Row widgets follow the id of their row from one snapshot to the next, so whatever a widget holds
// survives a move. The model is declared before the column bound to it and is therefore destroyed
// after it.
void TestKitWidgets::scrollColumnKeepsRowWidgets()
{
    ui::kit::SnapshotListModel<ModelRow> model;
    ui::kit::ScrollColumn column;
    int made = 0;
    column.bind(
        &model,
        [&](int row) {
            // Counts widgets built. The other callback refreshes an existing one and leaves the
            // count alone.
            ++made;
            return new QLabel(model.row(row).text);
        },
        [&](QWidget *widget, int row) { static_cast<QLabel *>(widget)->setText(model.row(row).text); });
    model.setRows({ { QStringLiteral("a"), QStringLiteral("A") }, { QStringLiteral("b"), QStringLiteral("B") },
        { QStringLiteral("c"), QStringLiteral("C") } });
    // Kept from the first snapshot to compare addresses later: equal text alone would not tell a
    // moved widget from a rebuilt one.
    QWidget *a = column.rowWidget(0);
    QWidget *c = column.rowWidget(2);
    // c moves to the top and changes, b goes, d comes.
    model.setRows({ { QStringLiteral("c"), QStringLiteral("C2") }, { QStringLiteral("a"), QStringLiteral("A") },
        { QStringLiteral("d"), QStringLiteral("D") } });
    // Three for the first snapshot and one for d. Rebuilding the moved c or the kept a would give
    // more.
    QCOMPARE(made, 4);
    QCOMPARE(column.rowWidget(0), c);
    QCOMPARE(column.rowWidget(1), a);
    QStringList shown;
    // Reads the order from the layout itself, since rowWidget() could be right while the layout is
    // not. A layout item without a widget yields null, which qobject_cast passes on as null, so it
    // is skipped.
    for (int i = 0; i < column.column()->count(); ++i) {
        if (auto *label = qobject_cast<QLabel *>(column.column()->itemAt(i)->widget()))
            shown.append(label->text());
    }
    QCOMPARE(shown, (QStringList { QStringLiteral("C2"), QStringLiteral("A"), QStringLiteral("D") }));
}

void TestKitWidgets::chromeFollowsTheTheme_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark") << true;
    QTest::newRow("light") << false;
}

void TestKitWidgets::chromeFollowsTheTheme()
{
    QFETCH(bool, dark);
    const config::Theme theme = dark ? config::buildDarkTheme() : config::buildLightTheme();
    // The style belongs to the application, not to this test. The guard also runs when a failed
    // check returns early, so later tests get fusion back either way.
    const auto restore = qScopeGuard([] { QApplication::setStyle(QStyleFactory::create(QStringLiteral("fusion"))); });
    auto &style = ui::kit::ChromeStyle::installed();
    // A second call has to hand back the same object, or the theme set below would go to a style
    // that is not the one drawing.
    QCOMPARE(&ui::kit::ChromeStyle::installed(), &style);
    style.setTheme(theme);
    QWidget root;
    root.resize(300, 300);
    // The page is painted in a known colour because both the handle and the track are judged by
    // what shows through them.
    root.setAutoFillBackground(true);
    QPalette page = root.palette();
    page.setColor(QPalette::Window, theme.pageBackground);
    root.setPalette(page);
    auto *bar = new ProbedScrollBar(Qt::Vertical, &root);
    bar->setRange(0, 300);
    bar->setPageStep(100);
    // The height makes round numbers: 204 less two margins of 2 leaves a track of 200. The page is
    // 100 of 300 + 100, a quarter, so the handle is 50 long and starts at y = 2.
    bar->setGeometry(0, 0, bar->sizeHint().width(), 204);
    auto *child = new QWidget(&root);
    child->setGeometry(50, 50, 100, 100);
    root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&root));
    // A thin bar with no arrow buttons, its handle a quarter of the track
    // between 2 px margins, on a clear track.
    QCOMPARE(bar->sizeHint().width(), 8);
    QVERIFY(bar->arrowRect().isEmpty());
    QCOMPARE(bar->handleRect(), QRect(0, 2, 8, 50));
    // What a half-transparent colour looks like on the page. Painting it with QPainter gives the
    // rounding of a real repaint, which blending by hand might miss by one.
    const auto over = [&](const QColor &color) {
        QImage blend(1, 1, QImage::Format_RGB32);
        blend.fill(theme.pageBackground);
        // The painter is a temporary that ends with this statement, so the image is finished
        // before its pixel is read.
        QPainter(&blend).fillRect(0, 0, 1, 1, color);
        return blend.pixelColor(0, 0);
    };
    const auto shown = [&](QPoint at) { return root.grab().toImage().pixelColor(at); };
    const QColor handle = over(config::withOpacity(theme.extension.mutedForeground, 0.45));
    // The handle covers y from 2 to 51, so 27 is near its middle, while 150 lies on bare track.
    QCOMPARE(shown(QPoint(4, 27)), handle);
    QCOMPARE(shown(QPoint(4, 150)), theme.pageBackground);
    // Lighter under the pointer.
    WindowInput input(&root);
    input.moveTo(WindowInput::at(bar, QPoint(4, 27)));
    // Ends at the first change of colour, and the next line already expects the final one, so a
    // slow fade through colours in between would not pass.
    QVERIFY(waitUntil([&] { return shown(QPoint(4, 27)) != handle; }));
    QCOMPARE(shown(QPoint(4, 27)), over(config::withOpacity(theme.extension.mutedForeground, 0.8)));
    input.moveTo(WindowInput::at(child, QPoint(10, 10)));

    // Tooltips take the panel colours, not the desktop's, in a 12 px font
    // inside a 1 px border and 4 / 8 px of padding.
    QToolTip::showText(child->mapToGlobal(QPoint(10, 10)), QStringLiteral("Close"), child);
    QLabel *tip = nullptr;
    // Qt's tooltip label is a private class, so it is looked for among the top-level widgets by
    // the object name Qt gives it.
    QVERIFY(waitUntil([&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("qtooltip_label") && w->isVisible())
                tip = qobject_cast<QLabel *>(w);
        }
        return tip != nullptr;
    }));
    QCOMPARE(tip->palette().color(QPalette::ToolTipBase), theme.extension.panelBackground);
    QCOMPARE(tip->palette().color(QPalette::ToolTipText), theme.onSurface);
    QCOMPARE(tip->font().pixelSize(), 12);
    // Border and padding together: 1 + 8 = 9 at the sides, 1 + 4 = 5 above and below.
    QCOMPARE(tip->contentsRect(), tip->rect().adjusted(9, 5, -9, -5));
    const QImage drawn = tip->grab().toImage();
    // Three rows up from the bottom is inside the lower padding, clear of both text and border;
    // row 0 is the upper border.
    QCOMPARE(drawn.pixelColor(tip->width() / 2, tip->height() - 3), theme.extension.panelBackground);
    QVERIFY(drawn.pixelColor(tip->width() / 2, 0) != theme.extension.panelBackground);
    QToolTip::hideText();
}

// Settings rows are also set by the program, from stored values or a new device list. If that were
// reported as a choice, reading a setting would write it again, so the lists here must hold user
// actions alone.
void TestKitWidgets::settingsRowsReportOnlyTheUser()
{
    QTemporaryDir dir;
    core::Preferences preferences(dir.filePath(QStringLiteral("p.json")));
    config::ThemeModeNotifier mode(preferences);
    config::ThemeManager theme(mode, nullptr, std::chrono::milliseconds(0));

    ui::kit::SwitchRow toggle(theme, QStringLiteral("Notification sounds"), QStringLiteral("Play a sound"));
    QList<bool> toggled;
    connect(&toggle, &ui::kit::SwitchRow::toggledByUser, &toggle, [&](bool on) { toggled.append(on); });
    toggle.setOn(true); // read back from the store: not the user's
    QVERIFY(toggle.isOn());
    toggle.resize(300, 40);
    WindowInput input(&toggle);
    // The switch is on by now, so this click turns it off and the next, on the switch itself,
    // turns it on. A report of setOn() would have put an extra true in front.
    input.click(WindowInput::at(&toggle, QPoint(20, 20))); // the row, beside the switch
    input.click(toggle.toggle());
    QCOMPARE(toggled, (QList<bool> { false, true }));

    ui::kit::ChoiceRow choice(theme, QStringLiteral("Speaker"));
    QStringList chosen;
    connect(&choice, &ui::kit::ChoiceRow::chosenByUser, &choice, [&](const QString &value) { chosen.append(value); });
    const QList<ui::kit::Choice> devices { { QString(), QStringLiteral("Default") },
        { QStringLiteral("d-1"), QStringLiteral("Speaker 1") }, { QStringLiteral("d-2"), QStringLiteral("Desk") } };
    choice.setChoices(devices, QStringLiteral("d-2"));
    QCOMPARE(choice.selected(), QStringLiteral("d-2"));
    // The row stood on "d-2" until now, so the old selection must not linger when the wanted value
    // is not in the list.
    choice.setChoices(devices, QStringLiteral("unplugged"));
    QCOMPARE(choice.selected(), QString()); // an absent device shows the first entry
    QVERIFY(chosen.isEmpty());
    // QComboBox sends this signal for a choice by the user. Emitting it does not move the current
    // index, so "d-1" has to come from the index the signal carries.
    emit choice.list()->activated(1);
    QCOMPARE(chosen, QStringList { QStringLiteral("d-1") });
}

// The ring is for people who steer by keyboard: Tab and Backtab bring it up and a press removes
// it. The field joins the window before the button, which makes the button the next stop for Tab.
void TestKitWidgets::focusRingShowsOnTabOnly()
{
    quenli::testing::Themed themed;
    ui::kit::FocusRing ring(themed.theme);
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *field = new QLineEdit(&window);
    auto *button = new ui::kit::DialogButton(themed.theme, QStringLiteral("Go"), ui::kit::DialogButton::Style::Filled);
    column->addWidget(field);
    column->addWidget(button);
    window.resize(300, 200);
    quenli::testing::WindowInput input(&window);
    // A click focuses without a ring.
    input.click(field);
    QVERIFY(field->hasFocus());
    QCOMPARE(ring.target(), nullptr);
    // Tab draws it on the control reached, in the accent.
    input.key(Qt::Key_Tab);
    QVERIFY(button->hasFocus());
    QCOMPARE(ring.target(), button);
    auto *drawn = window.findChild<QWidget *>(QStringLiteral("focusRing"));
    QVERIFY(drawn && drawn->isVisible());
    // Just outside the button, so that it shows on a filled one too.
    QCOMPARE(drawn->geometry(), button->geometry().adjusted(-3, -3, 3, 3));
    const QImage picture = window.grab().toImage();
    // The ring's frame begins 3 px outside the button, so 2 px above the top edge is its second
    // row, halfway along.
    const QPoint edge = button->geometry().topLeft() + QPoint(button->width() / 2, -2);
    QCOMPARE(picture.pixelColor(edge).rgb(), themed.theme.current().extension.accent.rgb());
    input.key(Qt::Key_Backtab);
    QCOMPARE(ring.target(), field);
    // Any press takes it away.
    input.click(button);
    QCOMPARE(ring.target(), nullptr);
    // No child of that name may remain, so hiding the ring is not enough; `drawn` must not be used
    // from here on.
    QVERIFY(!window.findChild<QWidget *>(QStringLiteral("focusRing")));
}

// Return goes in turn to a field, a dialog button and a list row, and the three counters tell
// which of them acted on it.
void TestKitWidgets::enterPressesTheFocusedButton()
{
    quenli::testing::Themed themed;
    ui::kit::EnterPressesButtons keys;
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *field = new QLineEdit(&window);
    auto *button
        = new ui::kit::DialogButton(themed.theme, QStringLiteral("Log In"), ui::kit::DialogButton::Style::Filled);
    auto *list = new ui::kit::ReorderableColumn(&window);
    list->setMinimumHeight(100);
    auto *row = new QPushButton(QStringLiteral("row"));
    row->setMinimumHeight(40);
    column->addWidget(field);
    column->addWidget(button);
    column->addWidget(list);
    list->setRows({ row });
    window.resize(300, 300);
    int presses = 0;
    int rowClicks = 0;
    QList<int> taps;
    connect(button, &QAbstractButton::clicked, &window, [&presses] { ++presses; });
    connect(row, &QAbstractButton::clicked, &window, [&rowClicks] { ++rowClicks; });
    connect(list, &ui::kit::ReorderableColumn::tapped, &window, [&taps](int index) { taps.append(index); });
    quenli::testing::WindowInput input(&window);
    input.click(field);
    // In a field, Enter is the field's; on a focused button it presses it.
    input.key(Qt::Key_Return);
    QCOMPARE(presses, 0);
    input.key(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), button);
    input.key(Qt::Key_Return);
    input.key(Qt::Key_Enter);
    // One press for Return and one for the keypad's Enter, which Qt reports as a different key.
    QCOMPARE(presses, 2);
    // A list's row answers its own keys: one tap, no second press.
    input.key(Qt::Key_Tab);
    QVERIFY(row->hasFocus());
    input.key(Qt::Key_Return);
    // The row is itself a QPushButton, so its own clicked signal is watched too: Enter must come
    // out as the list's tap on index 0 and not as both.
    QCOMPARE(taps, QList<int> { 0 });
    QCOMPARE(rowClicks, 0);
}

void TestKitWidgets::spinnerTurnsOnAPageShownLater()
{
    // As a loading page is: built hidden behind another page, shown later.
    testing::Themed themed;
    QWidget window;
    auto *pages = new QStackedLayout(&window);
    // The first page added becomes the current one, so the spinner on the second is built while
    // hidden.
    pages->addWidget(new QWidget);
    auto *loading = new QWidget;
    auto *ring = new ui::kit::Spinner(themed.theme, loading);
    ring->setFixedSize(24, 24);
    pages->addWidget(loading);
    window.resize(100, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    pages->setCurrentWidget(loading);
    const QImage first = ring->grab().toImage();
    // One grab differing from the first is proof of turning; a ring that missed being shown would
    // stay the same until the time runs out.
    QTRY_VERIFY_WITH_TIMEOUT(ring->grab().toImage() != first, 2000);
    pages->setCurrentIndex(0);
    QVERIFY(!ring->isVisible());
}

void TestKitWidgets::aTurningSpinnerRepaintsOnlyItsRing()
{
    // A see-through loading area over other widgets: each turn repaints
    // what lies under the ring, never the whole area.
    testing::Themed themed;
    testing::PaintProbe below;
    below.resize(400, 300);
    auto *ring = new ui::kit::Spinner(themed.theme, &below);
    // The spinner fills all 400 by 300 pixels although its ring is small, so repainting the widget
    // as a whole would show up at once.
    ring->setGeometry(below.rect());
    below.show();
    QVERIFY(QTest::qWaitForWindowExposed(&below));
    // Lets the paints that come with showing the window pass before the record is cleared, since
    // those cover the full area and would fail the check below.
    QTest::qWait(50);
    below.forget();
    QTRY_VERIFY(below.paints >= 3);
    // The middle of 400 by 300 is (200, 150), so the ring's 32 px square runs from 184 to 215
    // across and from 134 to 165 down.
    const QRect centre(QPoint(200 - 16, 150 - 16), QSize(32, 32));
    QVERIFY2(centre.contains(below.painted.boundingRect()),
        qPrintable(QStringLiteral("repainted %1,%2 %3x%4")
                       .arg(below.painted.boundingRect().x())
                       .arg(below.painted.boundingRect().y())
                       .arg(below.painted.boundingRect().width())
                       .arg(below.painted.boundingRect().height())));
}
