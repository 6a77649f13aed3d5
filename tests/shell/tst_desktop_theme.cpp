// The app in "system" mode on the real system theme plug-in, its desktop a
// portal of our own on a private bus.
#include "tst_desktop_theme.h"

#include "shell_fixture.h"

#include "config/theme.h"
#include "core/preferences.h"
#include "platform/linux/system_theme.h"
#include "support/coro_test.h"
#include "support/fake_desktop_portal.h"

#include <QApplication>
#include <QTest>

using quenli::testing::FakeSettingsPortal;
using quenli::testing::PrivateBus;
using quenli::testing::ShellFixture;

void TestDesktopTheme::systemModeFollowsTheDesktop()
{
    PrivateBus bus;
    if (!bus.started())
        QSKIP("dbus-daemon is not installed");
    const QString appearance = u"org.freedesktop.appearance"_qs;
    const QString scheme = u"color-scheme"_qs;
    FakeSettingsPortal portal(bus.connect(u"portal"_qs));
    QVERIFY(portal.registered());
    portal.set(appearance, scheme, 1u);
    // Built as the host builds it, before the module, on the palette Qt has
    // now: a light one.
    QApplication::setPalette(quenli::config::buildLightTheme().palette());
    quenli::platform::linuxos::SystemTheme desktop(bus.connect(u"client"_qs));
    QVERIFY(quenli::testing::waitUntil([&] { return desktop.isDark(); }));

    ShellFixture f;
    quenli::core::Preferences(f.prefsPath()).setString(u"theme_mode"_qs, u"system"_qs);
    f.fakes.services.systemTheme = &desktop;
    f.start();
    const auto window = [] { return QApplication::palette().color(QPalette::Window); };
    const QColor dark = quenli::config::buildDarkTheme().pageBackground;
    const QColor light = quenli::config::buildLightTheme().pageBackground;
    QCOMPARE(window(), dark);

    // The app's palette is ours now, dark: only the desktop's word counts.
    portal.change(appearance, scheme, 2u);
    QVERIFY(quenli::testing::waitUntil([&] { return window() == light; }));
    portal.change(appearance, scheme, 1u);
    QVERIFY(quenli::testing::waitUntil([&] { return window() == dark; }));
}
