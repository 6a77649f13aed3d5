#include "tst_title_bar.h"

#include "shell_fixture.h"

#include "core/preferences.h"
#include "support/window_input.h"
#include "ui/shell/title_bar_button.h"

#include <QLabel>
#include <QTest>

using quenli::testing::ShellFixture;
using quenli::testing::WindowInput;
using quenli::ui::shell::TitleBarButton;
using Glyph = TitleBarButton::Glyph;

namespace {

/// Input for the app's window, shown at the size the app gave it.
WindowInput inputFor(ShellFixture &f)
{
    QWidget *window = f.fakes.window.window();
    if (f.fakes.window.size().isValid())
        window->resize(f.fakes.window.size());
    return WindowInput(window);
}

} // namespace

void TestTitleBar::doubleClickOnTheStripToggles_data()
{
    QTest::addColumn<bool>("onName");
    QTest::newRow("on the name") << true;
    QTest::newRow("on the empty strip") << false;
}

void TestTitleBar::doubleClickOnTheStripToggles()
{
    QFETCH(bool, onName);
    ShellFixture f;
    f.start();
    auto *strip = f.find(u"titleBar.dragArea"_qs);
    auto *name = f.find<QLabel>(u"titleBar.name"_qs);
    QVERIFY(strip && name);
    QCOMPARE(name->text(), u"QUENLI"_qs);
    WindowInput input = inputFor(f);
    const QPoint at
        = onName ? WindowInput::at(name) : WindowInput::at(strip, QPoint(strip->width() - 10, strip->height() / 2));
    f.fakes.log.calls.clear();

    input.doubleClick(at);
    QVERIFY(f.fakes.window.maximized);
    // Maximised by other means in between: the state is asked at the click.
    f.fakes.window.maximized = false;
    input.doubleClick(at);
    QVERIFY(f.fakes.window.maximized);
    input.doubleClick(at);
    QVERIFY(!f.fakes.window.maximized);
    QCOMPARE(
        f.fakes.log.calls, (QStringList { u"window.maximize"_qs, u"window.maximize"_qs, u"window.unmaximize"_qs }));
}

void TestTitleBar::doubleClickOnAButtonIsTwoTaps()
{
    ShellFixture f;
    f.start();
    auto *minimize = f.find<TitleBarButton>(u"titleBar.minimize"_qs);
    WindowInput input = inputFor(f);
    f.fakes.log.calls.clear();
    // What the desktop sends: press, release, a second press as a double click, release.
    input.doubleClick(WindowInput::at(minimize));
    QCOMPARE(f.fakes.log.calls, (QStringList { u"window.minimize"_qs, u"window.minimize"_qs }));
}

void TestTitleBar::dragStartsTheSystemMove()
{
    ShellFixture f;
    f.start();
    auto *strip = f.find(u"titleBar.dragArea"_qs);
    WindowInput input = inputFor(f);
    f.fakes.log.calls.clear();
    const QPoint start = WindowInput::at(strip, QPoint(40, 10));
    input.moveTo(start);
    input.press(start);
    input.moveTo(start + QPoint(1, 0));
    QVERIFY(f.fakes.log.calls.isEmpty()); // a twitch is no drag
    input.moveTo(start + QPoint(40, 10));
    input.moveTo(start + QPoint(80, 20));
    input.release(start + QPoint(80, 20));
    QCOMPARE(f.fakes.log.calls, QStringList { u"window.startDragging"_qs });
}

void TestTitleBar::closeButtonHidesToTheTray_data()
{
    QTest::addColumn<bool>("tray");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("calls");
    const QStringList hide { u"window.hide"_qs };
    QTest::newRow("tray, quit stored: hidden all the same") << true << u"quit"_qs << hide;
    QTest::newRow("tray, minimize stored: hidden") << true << u"minimize"_qs << hide;
    // Without a tray its quit entry is out of reach: the close action holds.
    QTest::newRow("no tray, quit stored: quits") << false << u"quit"_qs << QStringList { u"window.destroy"_qs };
    QTest::newRow("no tray, minimize stored: minimised")
        << false << u"minimize"_qs << QStringList { u"window.minimize"_qs };
}

void TestTitleBar::closeButtonHidesToTheTray()
{
    QFETCH(bool, tray);
    QFETCH(QString, action);
    QFETCH(QStringList, calls);
    ShellFixture f;
    f.fakes.tray.available = tray;
    quenli::core::Preferences(f.prefsPath()).setString(u"quenli-close-action"_qs, action);
    f.start();
    WindowInput input = inputFor(f);
    f.fakes.log.calls.clear();
    input.click(f.find<TitleBarButton>(u"titleBar.close"_qs));
    QTRY_COMPARE(f.fakes.log.calls, calls);
}

void TestTitleBar::maximiseGlyphFollowsTheWindow()
{
    ShellFixture f;
    f.fakes.window.maximized = true;
    f.start();
    // initDesktop unmaximised the window; the title bar asked when first shown.
    auto *button = f.find<TitleBarButton>(u"titleBar.maximize"_qs);
    QCOMPARE(button->glyph(), Glyph::Maximize);
    QCOMPARE(button->glyphSize(), 16);

    // Maximised by the desktop (a snap, a shortcut): only the event tells.
    f.fakes.window.maximized = true;
    f.fakes.window.emitEvent([](quenli::platform::WindowListener *l) { l->onMaximize(); });
    QCOMPARE(button->glyph(), Glyph::Restore);
    QCOMPARE(button->glyphSize(), 14);
    WindowInput input = inputFor(f);
    input.click(button);
    QCOMPARE(button->glyph(), Glyph::Maximize);
    input.click(button);
    QCOMPARE(button->glyph(), Glyph::Restore);
}

void TestTitleBar::hoverPaintsTheButtonColours()
{
    ShellFixture f;
    f.start();
    auto *close = f.find<TitleBarButton>(u"titleBar.close"_qs);
    auto *maximize = f.find<TitleBarButton>(u"titleBar.maximize"_qs);
    QCOMPARE(close->size(), QSize(46, 32));
    // Sampled from the whole strip, since a button alone has no background of its own.
    auto pixelAtCorner = [](QWidget *w) {
        return w->parentWidget()->grab().toImage().pixelColor(w->geometry().topLeft() + QPoint(1, 1));
    };
    const QColor strip = QColor::fromRgba(0xFF0B080F);
    WindowInput input = inputFor(f);
    QCOMPARE(pixelAtCorner(close), strip); // transparent over the strip
    input.moveTo(WindowInput::at(close, QPoint(5, 5)));
    QVERIFY(close->isHovered());
    QCOMPARE(pixelAtCorner(close), QColor::fromRgba(0xFFC42B1C));
    // On to the next button: the first is left.
    input.moveTo(WindowInput::at(maximize, QPoint(5, 5)));
    QVERIFY(pixelAtCorner(maximize) != strip); // muted foreground at 0.15 over the strip
    QVERIFY(!close->isHovered());
    QCOMPARE(pixelAtCorner(close), strip);
}
