/*
 * Checks the theme from single colour values up to painted pixels. Built themes are compared with
 * fixed numbers; ThemeModeNotifier turns the stored theme_mode word into a mode and writes changes
 * back; ThemeManager joins that mode with the desktop's setting into the current theme. The last
 * test follows a mode change all the way to a grabbed scroll bar and the tool-tip palette. Tests
 * that store a mode themselves use a temporary directory, so they start from a known state.
 */
#include "tst_theme.h"

#include "config/theme.h"
#include "config/theme_manager.h"
#include "config/theme_mode.h"
#include "core/preferences.h"
#include "support/fake_platform.h"
#include "support/themed.h"
#include "ui/shell/desktop_title_bar.h"
#include "ui/shell/placeholder_page.h"
#include "ui/shell/root_frame.h"
#include "ui/shell/router_holder.h"

#include <QApplication>
#include <QScrollBar>
#include <QToolTip>

#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace quenli::config;

void TestTheme::colourRoles_data()
{
    // Holds a pointer to a member, so a row names one field and the test reads it from both themes
    // with the same expression.
    QTest::addColumn<QColor QuenliThemeExtension::*>("role");
    QTest::addColumn<QRgb>("dark");
    QTest::addColumn<QRgb>("light");
    // Numbers are in ARGB order: 0xFF110D16 is opaque, with red 0x11, green 0x0D and blue 0x16.
    QTest::newRow("panelBackground") << &QuenliThemeExtension::panelBackground << 0xFF110D16u << 0xFFE1DDEAu;
    QTest::newRow("titleBarBackground") << &QuenliThemeExtension::titleBarBackground << 0xFF0B080Fu << 0xFFD0CBDCu;
    QTest::newRow("accent") << &QuenliThemeExtension::accent << 0xFFA86EB9u << 0xFF6E3C82u;
    QTest::newRow("accentSecondary") << &QuenliThemeExtension::accentSecondary << 0xFFC391D2u << 0xFF502864u;
    QTest::newRow("mutedForeground") << &QuenliThemeExtension::mutedForeground << 0xFF6E5F80u << 0xFF827394u;
    // Opacity 0.3 of 255 rounds to 77 (0x4D); 0.13 rounds to 33 (0x21).
    QTest::newRow("borderBase") << &QuenliThemeExtension::borderBase << 0x4DC8AADCu << 0xFF281937u;
    // The colour is the same in both themes and only the alpha differs: 0x33 is 51 of 255, or 0.2,
    // against 0x21.
    QTest::newRow("errorBackground") << &QuenliThemeExtension::errorBackground << 0x33C83737u << 0x21C83737u;
    QTest::newRow("errorForeground") << &QuenliThemeExtension::errorForeground << 0xFFD25050u << 0xFFAA3232u;
}

void TestTheme::colourRoles()
{
    QFETCH(QColor QuenliThemeExtension::*, role);
    QFETCH(QRgb, dark);
    QFETCH(QRgb, light);
    // Uses rgba(), as rgb() would leave out the alpha that borderBase and errorBackground depend
    // on.
    QCOMPARE((buildDarkTheme().extension.*role).rgba(), dark);
    QCOMPARE((buildLightTheme().extension.*role).rgba(), light);
}

void TestTheme::themeData()
{
    const Theme dark = buildDarkTheme();
    const Theme light = buildLightTheme();
    QVERIFY(dark.dark && !light.dark);
    QCOMPARE(dark.pageBackground.rgba(), 0xFF16121Cu);
    QCOMPARE(light.pageBackground.rgba(), 0xFFEBE8F0u);
    QCOMPARE(dark.onPrimary, QColor(Qt::black));
    QCOMPARE(light.onPrimary, QColor(Qt::white));
    QCOMPARE(light.onSecondary, QColor(Qt::black));
    QCOMPARE(dark.surface.rgba(), 0xFF201A28u);
    QCOMPARE(light.onSurface.rgba(), 0xFF19141Eu);
    // The same value as the dark panelBackground row above.
    QCOMPARE(dark.snackBarBackground.rgba(), 0xFF110D16u);
    QCOMPARE(light.snackBarText.rgba(), 0xFF19141Eu);
    QCOMPARE(dark.fontFamily, u"system-ui"_qs);
    QCOMPARE(light.dialogRadius, 8);
    // The widget palette carries the scheme.
    QCOMPARE(dark.palette().color(QPalette::Window), dark.pageBackground);
    QCOMPARE(light.palette().color(QPalette::Highlight), light.primary);
}

void TestTheme::modeFromPreference_data()
{
    QTest::addColumn<QVariant>("stored"); // invalid: absent
    QTest::addColumn<ThemeMode>("mode");
    QTest::newRow("absent") << QVariant() << ThemeMode::Dark;
    QTest::newRow("dark") << QVariant(u"dark"_qs) << ThemeMode::Dark;
    QTest::newRow("light") << QVariant(u"light"_qs) << ThemeMode::Light;
    QTest::newRow("system") << QVariant(u"system"_qs) << ThemeMode::System;
    // Words are matched exactly, so a capital letter is enough to miss. Whatever is not recognised
    // falls back to Dark, as an absent value does.
    QTest::newRow("other case") << QVariant(u"Light"_qs) << ThemeMode::Dark;
    QTest::newRow("empty") << QVariant(QString()) << ThemeMode::Dark;
    // Stored as a real boolean under the same key, to show that a value of the wrong type is
    // passed over and does not fail.
    QTest::newRow("not a string") << QVariant(true) << ThemeMode::Dark;
}

void TestTheme::modeFromPreference()
{
    QFETCH(QVariant, stored);
    QFETCH(ThemeMode, mode);
    QTemporaryDir dir;
    quenli::core::Preferences prefs(dir.filePath(u"p.json"_qs));
    // An invalid QVariant matches neither branch, so the key is never written and the row tests
    // its absence.
    if (stored.typeId() == QMetaType::QString)
        prefs.setString(u"theme_mode"_qs, stored.toString());
    else if (stored.typeId() == QMetaType::Bool)
        prefs.setBool(u"theme_mode"_qs, stored.toBool());
    // The notifier is built only after the value is stored, because the mode is read back at once.
    QCOMPARE(ThemeModeNotifier(prefs).mode(), mode);
}

void TestTheme::setThemeAndToggle()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"p.json"_qs);
    quenli::core::Preferences prefs(path);
    ThemeModeNotifier notifier(prefs);
    QSignalSpy changed(&notifier, &ThemeModeNotifier::changed);
    notifier.setTheme(ThemeMode::System);
    QCOMPARE(changed.count(), 1);
    // A second Preferences on the same path sees what reached the file, not what the first one
    // holds in memory.
    QCOMPARE(quenli::core::Preferences(path).getString(u"theme_mode"_qs), std::optional(u"system"_qs));

    // Dark goes to Light, and both Light and System go to Dark, so toggling never leads back to
    // System.
    const QList<std::pair<ThemeMode, ThemeMode>> toggles { { ThemeMode::System, ThemeMode::Dark },
        { ThemeMode::Dark, ThemeMode::Light }, { ThemeMode::Light, ThemeMode::Dark } };
    for (const auto &[from, to] : toggles) {
        // Sets the start of each pair itself, so no pair depends on how the previous one ended.
        notifier.setTheme(from);
        notifier.toggle();
        QCOMPARE(notifier.mode(), to);
        QCOMPARE(quenli::core::Preferences(path).getString(u"theme_mode"_qs), std::optional(themeModeWord(to)));
    }
}

void TestTheme::systemModeFollowsTheDesktop()
{
    QTemporaryDir dir;
    quenli::core::Preferences prefs(dir.filePath(u"p.json"_qs));
    prefs.setString(u"theme_mode"_qs, u"system"_qs);
    ThemeModeNotifier mode(prefs);
    quenli::testing::FakeSystemTheme system;
    // Set before the manager is built, so the light desktop is its starting point and not a
    // change.
    system.dark = false;
    // With a duration of 0 the switch is complete as soon as setDark returns, in a single
    // themeChanged; the checks below do not wait.
    ThemeManager theme(mode, &system, std::chrono::milliseconds(0));
    QVERIFY(!theme.current().dark);

    QSignalSpy changed(&theme, &ThemeManager::themeChanged);
    system.setDark(true);
    QVERIFY(theme.current().dark);
    QCOMPARE(changed.count(), 1);

    // Other modes ignore the desktop.
    mode.setTheme(ThemeMode::Light);
    QVERIFY(!theme.current().dark);
    system.setDark(false);
    system.setDark(true);
    QVERIFY(!theme.current().dark);
    // One signal came from the desktop turning dark and one from the switch to Light; the two
    // setDark calls since then add none.
    QCOMPARE(changed.count(), 2);
}

void TestTheme::blendIsLinearPerRole()
{
    const Theme dark = buildDarkTheme();
    const Theme light = buildLightTheme();
    // Colours start at the old theme; shapes and brightness are the new one's at once.
    QCOMPARE(dark.lerp(light, 0.0).extension, dark.extension);
    QCOMPARE(dark.lerp(light, 0.0).pageBackground, dark.pageBackground);
    QVERIFY(!dark.lerp(light, 0.0).dark);
    QCOMPARE(dark.lerp(light, 1.0), light);
    const QColor mid = dark.lerp(light, 0.5).extension.titleBarBackground;
    // Each channel is the mean, with halves rounded up: red is (11 + 208 + 1) / 2 = 110, where the
    // exact mean is 109.5.
    QCOMPARE(mid, QColor((0x0B + 0xD0 + 1) / 2, (0x08 + 0xCB + 1) / 2, (0x0F + 0xDC + 1) / 2));
    // Alpha blends like the other channels: (77 + 255 + 1) / 2 gives 166 in whole numbers.
    QCOMPARE(dark.lerp(light, 0.5).extension.borderBase.alpha(), (0x4D + 0xFF + 1) / 2);
}

void TestTheme::themeSwitchRestylesTheChrome()
{
    quenli::testing::Themed themed;
    themed.mode.setTheme(ThemeMode::Dark);
    quenli::testing::FakePlatform fakes;
    // Not loading and signed in, so the routes settle on one page and stay there while the theme
    // changes.
    quenli::ui::shell::RouterHolder routes([] { return quenli::ui::shell::AuthRouteState { false, true }; });
    const auto page = [](quenli::ui::shell::Router &, QWidget *parent) {
        return new quenli::ui::shell::PlaceholderPage(u"page"_qs, u"Page"_qs, QString(), parent);
    };
    auto *titleBar = new quenli::ui::shell::DesktopTitleBar(fakes.window, themed.theme, [] {});
    // One factory serves all four pages, since it does not matter here which of them is shown.
    quenli::ui::shell::RootFrame root(routes, { page, page, page, page }, themed.theme, titleBar);
    root.resize(400, 300);
    auto *bar = new QScrollBar(Qt::Vertical, root.currentPage());
    bar->setRange(0, 0); // the handle fills the track
    bar->setGeometry(10, 10, 8, 100);
    root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&root));
    // The chrome comes from the application's style: nothing runs the style-sheet engine.
    QVERIFY(root.styleSheet().isEmpty() && qApp->styleSheet().isEmpty());
    QVERIFY(!bar->style()->inherits("QStyleSheetStyle"));

    // Pixel (4, 50) is the middle of the 8 by 100 bar, clear of the edges, and lies on the handle
    // because that fills the track.
    const auto handleShown = [&] { return bar->grab().toImage().pixelColor(4, 50); };
    // Works out the expected colour by painting it: the muted foreground at 0.45 opacity over the
    // page background. The rounding is then the painter's own and the pixels can be compared
    // exactly.
    const auto handleOf = [](const Theme &theme) {
        QImage blend(1, 1, QImage::Format_RGB32);
        blend.fill(theme.pageBackground);
        // The painter is a temporary that ends with this statement, so the pixel is read only
        // after painting is over.
        QPainter(&blend).fillRect(0, 0, 1, 1, withOpacity(theme.extension.mutedForeground, 0.45));
        return blend.pixelColor(0, 0);
    };
    const Theme dark = buildDarkTheme();
    const Theme light = buildLightTheme();
    QCOMPARE(handleShown(), handleOf(dark));
    QCOMPARE(QToolTip::palette().color(QPalette::ToolTipBase), dark.extension.panelBackground);
    themed.mode.setTheme(ThemeMode::Light);
    // Polled, because the bar may reach its final colour only after some turns of the event loop.
    QVERIFY(QTest::qWaitFor([&] { return handleShown() == handleOf(light); }));
    QCOMPARE(QToolTip::palette().color(QPalette::ToolTipBase), light.extension.panelBackground);
    QCOMPARE(QToolTip::palette().color(QPalette::ToolTipText), light.onSurface);
}
