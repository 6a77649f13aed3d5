#include "tst_title_bar.h"

#include "shell_fixture.h"

#include "core/preferences.h"
#include "ui/shell/title_bar_button.h"

#include <QLabel>
#include <QTest>

using quenli::testing::ShellFixture;
using quenli::ui::shell::TitleBarButton;
using Glyph = TitleBarButton::Glyph;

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
    const QPoint at = onName ? name->geometry().center() : QPoint(strip->width() - 10, strip->height() / 2);
    f.fakes.log.calls.clear();

    QTest::mouseDClick(strip, Qt::LeftButton, {}, at);
    QVERIFY(f.fakes.window.maximized);
    // Maximised by other means in between: the state is asked at the click.
    f.fakes.window.maximized = false;
    QTest::mouseDClick(strip, Qt::LeftButton, {}, at);
    QVERIFY(f.fakes.window.maximized);
    QTest::mouseDClick(strip, Qt::LeftButton, {}, at);
    QVERIFY(!f.fakes.window.maximized);
    QCOMPARE(
        f.fakes.log.calls, (QStringList { u"window.maximize"_qs, u"window.maximize"_qs, u"window.unmaximize"_qs }));
}

void TestTitleBar::doubleClickOnAButtonIsTwoTaps()
{
    ShellFixture f;
    f.start();
    auto *minimize = f.find<TitleBarButton>(u"titleBar.minimize"_qs);
    f.fakes.log.calls.clear();
    // What the desktop sends: press, release, a second press as a double click, release.
    QTest::mouseClick(minimize, Qt::LeftButton);
    QTest::mouseDClick(minimize, Qt::LeftButton);
    QTest::mouseRelease(minimize, Qt::LeftButton);
    QCOMPARE(f.fakes.log.calls, (QStringList { u"window.minimize"_qs, u"window.minimize"_qs }));
}

void TestTitleBar::dragStartsTheSystemMove()
{
    ShellFixture f;
    f.start();
    auto *strip = f.find(u"titleBar.dragArea"_qs);
    f.fakes.log.calls.clear();
    QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(40, 10));
    QTest::mouseMove(strip, QPoint(41, 10));
    QVERIFY(f.fakes.log.calls.isEmpty()); // a twitch is no drag
    QTest::mouseMove(strip, QPoint(80, 20));
    QTest::mouseMove(strip, QPoint(120, 30));
    QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(120, 30));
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
    f.fakes.log.calls.clear();
    f.find<TitleBarButton>(u"titleBar.close"_qs)->click();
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
    button->click();
    QCOMPARE(button->glyph(), Glyph::Maximize);
    button->click();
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
    QCOMPARE(pixelAtCorner(close), strip); // transparent over the strip
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(close, &enter);
    QCoreApplication::sendEvent(maximize, &enter);
    QVERIFY(close->isHovered());
    QCOMPARE(pixelAtCorner(close), QColor::fromRgba(0xFFC42B1C));
    QVERIFY(pixelAtCorner(maximize) != strip); // muted foreground at 0.15 over the strip
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(close, &leave);
    QCOMPARE(pixelAtCorner(close), strip);
}
