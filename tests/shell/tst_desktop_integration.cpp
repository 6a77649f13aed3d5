/*
 * Checks window placement, the close and tray behaviour and the detection of HDR against fakes of
 * the platform. The fakes write each call into a shared log, and the tests compare that log in
 * full, so a call too many fails as well as a missing one. Events are sent through the fake window
 * and tray, the way the platform would report them. The placement and registry tests need no
 * fixture, as they call static functions with plain values.
 */
#include "tst_desktop_integration.h"

#include "shell/desktop_integration.h"
#include "shell/platform_utils.h"
#include "support/coro_test.h"
#include "support/fake_platform.h"

#include "core/error_zone.h"
#include "core/errors.h"
#include "core/preferences.h"

#include <QCoroFuture>
#include <QPromise>

#include <QTemporaryDir>
#include <QTest>

using quenli::platform::ScreenInfo;
using quenli::shell::DesktopIntegration;
using quenli::shell::PlatformUtils;

namespace {

// A DesktopIntegration that has been through initDesktop(). The member order matters: `prefs`
// needs the path from `dir`, and `desktop` uses both `fakes` and `prefs`, so it is built last and
// destroyed first.
struct Desktop {
    explicit Desktop(const std::optional<QString> &closeAction = std::nullopt)
        : prefs(dir.filePath(QStringLiteral("p.json")))
        , desktop(fakes.services, prefs, false)
    {
        if (closeAction)
            prefs.setString(QStringLiteral("quenli-close-action"), *closeAction);
        quenli::testing::runTask(desktop.initDesktop());
        // Start-up makes calls of its own; they are dropped so that a test sees only what its
        // events cause.
        fakes.log.calls.clear();
    }
    QTemporaryDir dir;
    quenli::testing::FakePlatform fakes;
    quenli::core::Preferences prefs;
    DesktopIntegration desktop;
};

} // namespace

void TestDesktopIntegration::centredOnTheScreenUnderTheCursor_data()
{
    QTest::addColumn<QPoint>("cursor");
    QTest::addColumn<QPoint>("topLeft");
    // Primary 1920 × 1080 with a 40 px panel; a second screen to its right.
    QTest::newRow("primary") << QPoint(100, 100) << QPoint(360, 120);
    // The offsets come from the area without the panel: (2560 - 1200) / 2 = 680 and (1400 - 800) /
    // 2 = 300, added to that area's corner at 1920, 40.
    QTest::newRow("second screen") << QPoint(2500, 700) << QPoint(1920 + 680, 40 + 300);
    // With no screen under the cursor the primary one is used: (1920 - 1200) / 2 = 360 and (1040 -
    // 800) / 2 = 120. Its full height of 1080 would give 140 instead.
    QTest::newRow("outside every screen") << QPoint(-50, -50) << QPoint(360, 120);
}

void TestDesktopIntegration::centredOnTheScreenUnderTheCursor()
{
    QFETCH(QPoint, cursor);
    QFETCH(QPoint, topLeft);
    const ScreenInfo primary { QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), 1.0 };
    const ScreenInfo second { QRect(1920, 0, 2560, 1440), QRect(1920, 40, 2560, 1400), 1.0 };
    QCOMPARE(DesktopIntegration::centredPosition({ primary, second }, primary, cursor, QSize(1200, 800)), topLeft);
}

void TestDesktopIntegration::closeFollowsTheCloseAction_data()
{
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<QString>("call");
    // No stored choice acts like "minimize": the app stays in the tray.
    QTest::newRow("none stored") << std::optional<QString>() << u"window.hide"_qs;
    QTest::newRow("minimize") << std::optional<QString>(u"minimize"_qs) << u"window.hide"_qs;
    QTest::newRow("quit") << std::optional<QString>(u"quit"_qs) << u"window.destroy"_qs;
    // The word is compared exactly; one that is not "minimize" ends the app instead of hiding it.
    QTest::newRow("unknown word") << std::optional<QString>(u"minimise"_qs) << u"window.destroy"_qs;
}

void TestDesktopIntegration::closeFollowsTheCloseAction()
{
    QFETCH(std::optional<QString>, stored);
    QFETCH(QString, call);
    Desktop d(stored);
    // The window has to hold back the close, or it would be gone before the listener could choose
    // between hiding and destroying.
    QVERIFY(d.fakes.window.preventClose);
    d.fakes.window.emitEvent([](quenli::platform::WindowListener *l) { l->onClose(); });
    QCOMPARE(d.fakes.log.calls, QStringList { call });
}

void TestDesktopIntegration::trayMenuAndEvents()
{
    Desktop d;
    const auto &menu = d.fakes.tray.menu;
    QCOMPARE(menu.size(), 3);
    QCOMPARE(menu[0].key, u"open"_qs);
    QCOMPARE(menu[0].label, u"Open Quenli"_qs);
    QVERIFY(menu[1].separator && !menu[1].enabled);
    QCOMPARE(menu[2].label, u"Quit Quenli"_qs);
    // Clicks are reported by id alone, so no two entries may share one, the separator included.
    QVERIFY(menu[0].id != menu[1].id && menu[1].id != menu[2].id && menu[0].id != menu[2].id);

    auto &log = d.fakes.log.calls;
    d.fakes.tray.pressLeft();
    QCOMPARE(log, (QStringList { u"window.show"_qs, u"window.focus"_qs }));
    log.clear();
    d.fakes.tray.pressRight();
    QCOMPARE(log, QStringList { u"tray.popUpMenu"_qs });
    log.clear();
    d.fakes.tray.clickItem(d.fakes.tray.idOf(u"open"_qs));
    QCOMPARE(log, (QStringList { u"window.show"_qs, u"window.focus"_qs }));
    log.clear();
    // Neither the separator nor an id outside the menu may show the window or start a quit.
    d.fakes.tray.clickItem(menu[1].id);
    d.fakes.tray.clickItem(9999);
    QVERIFY(log.isEmpty());
    QVERIFY(!d.desktop.quitRequested());
}

void TestDesktopIntegration::trayQuitDestroysWhateverTheCloseAction()
{
    Desktop d(u"minimize"_qs);
    d.fakes.window.emitEvent([](quenli::platform::WindowListener *l) { l->onClose(); });
    QCOMPARE(d.fakes.log.calls, QStringList { u"window.hide"_qs });
    d.fakes.log.calls.clear();
    d.fakes.tray.clickItem(d.fakes.tray.idOf(u"quit"_qs));
    // The request stays set, and it overrides the stored "minimize" for close events that follow.
    QVERIFY(d.desktop.quitRequested());
    QCOMPARE(d.fakes.log.calls, QStringList { u"window.destroy"_qs });
    // A close request after it (the window going away) destroys too.
    d.fakes.log.calls.clear();
    d.fakes.window.emitEvent([](quenli::platform::WindowListener *l) { l->onClose(); });
    QCOMPARE(d.fakes.log.calls, QStringList { u"window.destroy"_qs });
}

void TestDesktopIntegration::quitWaitsForTheFarewellAtMostItsGrace()
{
    Desktop d(u"quit"_qs);
    QStringList failures;
    quenli::core::ErrorZone zone(
        [&](std::exception_ptr error) { failures.append(quenli::core::describeException(error)); });
    // Stands for a farewell that hangs: its future stays open until finish() is called further
    // down.
    QPromise<void> late;
    late.start();
    d.desktop.setFarewell(zone, std::chrono::milliseconds(5),
        [future = late.future()]() -> QCoro::Task<> { co_await QFuture<void>(future); });

    d.fakes.window.emitEvent([](quenli::platform::WindowListener *l) { l->onClose(); });
    // The window is hidden at once, so the user does not watch the wait; destroying it is put off.
    QCOMPARE(d.fakes.log.calls, QStringList { u"window.hide"_qs });
    // The farewell is still open here, so only the end of the 5 ms grace can have caused the
    // destroy.
    QVERIFY(quenli::testing::waitUntil([&] { return d.fakes.log.calls.contains(u"window.destroy"_qs); }));

    // The late end of the farewell destroys nothing twice.
    late.finish();
    QVERIFY(quenli::testing::waitUntil([&] { return late.future().isFinished(); }));
    // A few passes of the event loop give the resumed farewell the chance to run on, so that a
    // second destroy would show up in the log.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(d.fakes.log.calls, (QStringList { u"window.hide"_qs, u"window.destroy"_qs }));
    QVERIFY(failures.isEmpty());
}

void TestDesktopIntegration::hdrFromRegistryOutput_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("hdr");
    const QString key = u"\r\nHKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\VideoSettings\r\n"_qs;
    QTest::newRow("on") << key + u"    EnableHDRForDisplay_1a2b    REG_DWORD    0x1\r\n"_qs << true;
    // The data is read as a number, so leading zeros do not matter.
    QTest::newRow("on, leading zeros") << key + u"    EnableHDRForDisplay_1a2b    REG_DWORD    0x0001\r\n"_qs << true;
    QTest::newRow("off") << key + u"    EnableHDRForDisplay_1a2b    REG_DWORD    0x0\r\n"_qs << false;
    // 0x10 begins with the text "0x1"; a search for that text alone would wrongly report HDR as
    // on.
    QTest::newRow("sixteen is not one") << key + u"    EnableHDRForDisplay_1a2b    REG_DWORD    0x10\r\n"_qs << false;
    // The value's name counts too, not just its data.
    QTest::newRow("other value") << key + u"    VideoQualityOnBattery    REG_DWORD    0x1\r\n"_qs << false;
    // One display with HDR is enough, even when an earlier line says off.
    QTest::newRow("second display on") << key
            + u"    EnableHDRForDisplay_a    REG_DWORD    0x0\r\n    EnableHDRForDisplay_b    REG_DWORD    0x1\r\n"_qs
                                       << true;
    QTest::newRow("no key (empty output)") << QString() << false;
}

void TestDesktopIntegration::hdrFromRegistryOutput()
{
    QFETCH(QString, output);
    QFETCH(bool, hdr);
    QCOMPARE(PlatformUtils::hdrEnabledIn(output), hdr);
}

void TestDesktopIntegration::hdrDetectionNeverFails()
{
    quenli::testing::CallLog log;
    quenli::testing::FakeProcessRunner runner(log);
    runner.nextResult.standardOutput = "EnableHDRForDisplay_x    REG_DWORD    0x1";
    // With false as the second argument the runner is not used at all, although its prepared
    // output would read as on.
    QVERIFY(!quenli::testing::runTask(PlatformUtils::detectHdr(&runner, false)));
    QVERIFY(log.calls.isEmpty());
    QVERIFY(quenli::testing::runTask(PlatformUtils::detectHdr(&runner, true)));

    runner.nextResult = { -1, {}, {}, false }; // "reg" could not be started
    QVERIFY(!quenli::testing::runTask(PlatformUtils::detectHdr(&runner, true)));
    // An exception from the runner must end as plain "no HDR" and not reach the caller.
    log.failOn = u"process.run"_qs; // the runner itself throws
    QVERIFY(!quenli::testing::runTask(PlatformUtils::detectHdr(&runner, true)));
}
