// The desktop's light or dark preference, from a portal of our own on a
// private bus.
#include "tst_system_theme.h"

#include "platform/linux/system_theme.h"
#include "support/coro_test.h"
#include "support/fake_desktop_portal.h"

#include <QApplication>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using quenli::platform::linuxos::SystemTheme;
using quenli::testing::FakeSettingsPortal;
using quenli::testing::PrivateBus;

namespace {

// Namespace and key pairs of the desktop portal's settings: the cross-desktop colour scheme, then
// the GNOME theme name that counts when the scheme gives no preference.
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");
const QString kGnome = QStringLiteral("org.gnome.desktop.interface");
const QString kGtkTheme = QStringLiteral("gtk-theme");

// The two palettes differ in the Window colour alone: 0x20 is a dark grey (32 of 255), 0xF0 a
// light one (240).
QPalette paletteOf(bool dark)
{
    QPalette palette;
    palette.setColor(QPalette::Window, dark ? QColor(0x20, 0x20, 0x20) : QColor(0xF0, 0xF0, 0xF0));
    return palette;
}

} // namespace

// The rows spell out the precedence: scheme 1 (dark) or 2 (light) wins; with 0, 7 or no scheme the
// theme name decides, "dark" matching in either case; with neither, the palette does. Except in
// the last row the palette is the opposite of the expected result, so the palette alone cannot
// make a row pass.
void TestSystemTheme::readsTheDesktopsPreference_data()
{
    QTest::addColumn<QVariant>("scheme"); // invalid: an older portal without it
    QTest::addColumn<QString>("gtkTheme"); // null: not set
    QTest::addColumn<bool>("paletteDark");
    QTest::addColumn<bool>("dark");
    QTest::newRow("scheme dark over a light GNOME theme") << QVariant(1u) << u"Adwaita"_qs << false << true;
    QTest::newRow("scheme light over a dark GNOME theme") << QVariant(2u) << u"Adwaita-dark"_qs << true << false;
    QTest::newRow("no preference, dark GNOME theme") << QVariant(0u) << u"Adwaita-dark"_qs << false << true;
    QTest::newRow("no preference, theme in capitals") << QVariant(0u) << u"Arc-Dark"_qs << false << true;
    QTest::newRow("no scheme, light GNOME theme") << QVariant() << u"Adwaita"_qs << true << false;
    QTest::newRow("unknown scheme value, light GNOME theme") << QVariant(7u) << u"Adwaita"_qs << true << false;
    QTest::newRow("neither: the palette") << QVariant(0u) << QString() << true << true;
}

void TestSystemTheme::readsTheDesktopsPreference()
{
    QFETCH(QVariant, scheme);
    QFETCH(QString, gtkTheme);
    QFETCH(bool, paletteDark);
    QFETCH(bool, dark);
    // Declared first so that it is destroyed last, after the portal and the theme that use its
    // connections.
    PrivateBus bus;
    if (!bus.started())
        QSKIP("dbus-daemon is not installed");
    FakeSettingsPortal portal(bus.connect(u"portal"_qs));
    QVERIFY(portal.registered());
    // An invalid scheme is left out of the portal altogether, which is a different case from
    // storing 0 for no preference.
    if (scheme.isValid())
        portal.set(kAppearance, kColorScheme, scheme);
    if (!gtkTheme.isNull())
        portal.set(kGnome, kGtkTheme, gtkTheme);

    SystemTheme theme(bus.connect(u"client"_qs), paletteOf(paletteDark));
    // Not waited for: until the portal answers, the palette decides.
    QCOMPARE(theme.isDark(), paletteDark);
    QList<bool> heard;
    theme.addListener([&heard](bool now) { heard.append(now); });
    // Two reads are expected, one for each setting. An answer sent by the portal may not have
    // reached the client yet, so the next wait is for the result itself.
    QVERIFY(quenli::testing::waitUntil([&] { return portal.readsAnswered() == 2; }));
    QVERIFY(quenli::testing::waitUntil([&] { return theme.isDark() == dark; }));
    // Listeners hear changes, not the starting value: a dark scheme over a light palette goes from
    // false to true and gives { true }, while the last row stays dark and gives an empty list.
    QCOMPARE(heard, dark == paletteDark ? QList<bool> {} : QList<bool> { dark });
}

void TestSystemTheme::followsTheDesktopsChanges()
{
    PrivateBus bus;
    if (!bus.started())
        QSKIP("dbus-daemon is not installed");
    FakeSettingsPortal portal(bus.connect(u"portal"_qs));
    QVERIFY(portal.registered());
    portal.set(kAppearance, kColorScheme, 1u);
    portal.set(kGnome, kGtkTheme, u"Adwaita-dark"_qs);
    SystemTheme theme(bus.connect(u"client"_qs), paletteOf(false));
    QList<bool> heard;
    // Added before the event loop runs, so the switch from the light palette to the portal's dark
    // becomes the first entry in the list.
    const int token = theme.addListener([&heard](bool now) { heard.append(now); });
    QVERIFY(quenli::testing::waitUntil([&] { return theme.isDark(); }));

    // Starting from dark: 2 gives light, the accent colour and the repeated 2 change nothing, 0
    // falls back to Adwaita-dark and gives dark, and Adwaita gives light. With the initial switch
    // that makes four reports.
    portal.change(kAppearance, kColorScheme, 2u);
    portal.change(kAppearance, u"accent-color"_qs, 5u); // not ours
    portal.change(kAppearance, kColorScheme, 2u);
    portal.change(kAppearance, kColorScheme, 0u); // no preference: the GNOME theme, dark
    portal.change(kGnome, kGtkTheme, u"Adwaita"_qs);
    QVERIFY(quenli::testing::waitUntil([&] { return heard.size() >= 4; }));
    QCOMPARE(heard, (QList<bool> { true, false, true, false }));

    // Scheme 1 turns the theme dark once more. Waiting for that shows a change did take place, so
    // an unchanged count means the removed listener was not called.
    theme.removeListener(token);
    portal.change(kAppearance, kColorScheme, 1u);
    QVERIFY(quenli::testing::waitUntil([&] { return theme.isDark(); }));
    QCOMPARE(heard.size(), 4);
}

void TestSystemTheme::withoutPortalThePlatformPaletteDecides_data()
{
    QTest::addColumn<bool>("onABus");
    QTest::addColumn<bool>("paletteDark");
    QTest::newRow("no session bus, dark") << false << true;
    QTest::newRow("no session bus, light") << false << false;
    QTest::newRow("a bus without a portal, dark") << true << true;
    QTest::newRow("a bus without a portal, light") << true << false;
}

void TestSystemTheme::withoutPortalThePlatformPaletteDecides()
{
    QFETCH(bool, onABus);
    QFETCH(bool, paletteDark);
    // Nothing to report: a desktop without a portal is no fault.
    QTest::failOnWarning(QRegularExpression(u".*"_qs));
    std::unique_ptr<PrivateBus> bus;
    if (onABus) {
        bus = std::make_unique<PrivateBus>();
        if (!bus->started())
            QSKIP("dbus-daemon is not installed");
    }
    // A QDBusConnection made from a name with no connection behind it is a disconnected one, which
    // serves as the case without a session bus.
    const QDBusConnection client = bus ? bus->connect(u"client"_qs) : QDBusConnection(u"not-connected"_qs);
    SystemTheme theme(client, paletteOf(paletteDark));
    QCOMPARE(theme.isDark(), paletteDark);
    if (bus) {
        // The bus answers in order: once a later call is answered, so are the reads, with errors.
        const QDBusPendingCall later = client.asyncCall(QDBusMessage::createMethodCall(
            u"org.freedesktop.DBus"_qs, u"/org/freedesktop/DBus"_qs, u"org.freedesktop.DBus"_qs, u"GetId"_qs));
        QVERIFY(quenli::testing::waitUntil([&] { return later.isFinished(); }));
        // Gives handlers still queued for the earlier error replies a chance to run before the
        // palette's answer is checked again.
        QCoreApplication::processEvents();
    }
    QCOMPARE(theme.isDark(), paletteDark);
}

// The theme is built without a palette argument while the application palette is light. Setting a
// dark one afterwards must not change its answer, and with no bus connected nothing else could
// decide it.
void TestSystemTheme::ourOwnPaletteIsNotTheDesktops()
{
    // The palette as the platform gave it, then ours over it.
    const QPalette before = QApplication::palette();
    QApplication::setPalette(paletteOf(false));
    SystemTheme theme(QDBusConnection(u"not-connected"_qs));
    QApplication::setPalette(paletteOf(true));
    QVERIFY(!theme.isDark());
    // The application palette is global to the process, so it is put back for the tests that
    // follow.
    QApplication::setPalette(before);
}
