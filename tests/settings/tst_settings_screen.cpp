/*
 * Opens the settings screen over a SettingsFixture, operates its switches, lists and picker, and
 * checks that each change reaches the preferences, the theme, the providers or the autostart
 * entry. The stored values and devices are set up before opening, because the screen reads them
 * when it starts. Devices arrive a little later, so the tests wait for a list to fill before they
 * use it. Preferences written by a switch are checked directly after the click, without a save
 * step.
 */
#include "tst_settings_screen.h"

#include "core/preferences.h"
#include "platform/linux/xdg_autostart.h"
#include "settings_fixture.h"
#include "support/coro_test.h"
#include "ui/kit/emoji_picker.h"
#include "ui/kit/settings_rows.h"
#include "ui/settings/quick_reaction_row.h"
#include "ui/settings/settings_screen.h"
#include "ui/settings/settings_wiring.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QTest>

#include <algorithm>

using namespace quenli;
using namespace quenli::testing;
using namespace quenli::ui::settings;
using Kind = media::MediaDevice::Kind;

namespace {

// Without `launch` the startup switch cannot be turned on, and without `version` the version label
// stays empty; most tests need neither.
ui::kit::Modal *openSettings(SettingsFixture &f, platform::LaunchAtLogin *launch = nullptr,
    std::optional<services::AppVersion> version = std::nullopt)
{
    return showSettingsScreen(
        { *f.backend, *f.theme, f.context->errorZone(), f.context->preferences(), f.layer, launch, version });
}

SettingsScreen *settingsScreenOf(ui::kit::Modal *modal)
{
    return modal ? qobject_cast<SettingsScreen *>(modal->content()) : nullptr;
}

QStringList texts(const QComboBox *list)
{
    QStringList shown;
    for (int i = 0; i < list->count(); ++i)
        shown.append(list->itemText(i));
    return shown;
}

/// Clicks a switch as the user does.
void flip(SettingsScreen *screen, SettingsSwitch which)
{
    ui::kit::SwitchRow *row = screen->switchRow(which);
    QTest::mouseClick(row->toggle(), Qt::LeftButton);
}

void choose(SettingsScreen *screen, Kind kind, const QString &text)
{
    QComboBox *list = screen->deviceRow(kind)->list();
    // findText gives -1 for a missing entry, and the check leaves the helper before that could be
    // used as an index.
    const int at = list->findText(text);
    QVERIFY2(at >= 0, qPrintable(text));
    list->setCurrentIndex(at);
    // setCurrentIndex does not emit `activated`, which Qt keeps for choices by the user, so the
    // signal is sent by hand.
    emit list->activated(at);
}

} // namespace

void TestSettingsScreen::opensWithItsSectionsInOrderAndTheVersion()
{
    SettingsFixture f;
    ui::kit::Modal *modal = openSettings(f, nullptr, services::AppVersion { s(u"1.2.3"), s(u"45") });
    SettingsScreen *screen = settingsScreenOf(modal);
    QVERIFY(screen);
    // 90% × 90% of the 1000 × 800 page, centred.
    QCOMPARE(modal->content()->geometry(), QRect(50, 40, 900, 720));
    // findChildren follows the object tree and not the screen, so the headers are sorted by their
    // height on the screen before the titles are compared.
    QList<QLabel *> headers = screen->findChildren<QLabel *>(s(u"settings.section"));
    std::sort(headers.begin(), headers.end(),
        [screen](QLabel *a, QLabel *b) { return a->mapTo(screen, QPoint()).y() < b->mapTo(screen, QPoint()).y(); });
    QStringList titles;
    for (QLabel *header : headers)
        titles.append(header->text());
    QCOMPARE(titles,
        (QStringList { s(u"APPEARANCE"), s(u"QUICK REACTIONS"), s(u"NOTIFICATIONS"), s(u"DESKTOP"), s(u"VOICE") }));
    QCOMPARE(screen->findChild<QLabel *>(s(u"settings.version"))->text(), s(u"v1.2.3+45"));
    f.click(s(u"settings.close"));
    QTRY_VERIFY(f.layer->modals().isEmpty());

    // Without a version there is no label; a narrow window gets the whole page.
    f.page.resize(768, 700);
    modal = openSettings(f);
    // Not 90% of 768, which would be about 691: at this width the screen fills the page from
    // corner to corner.
    QCOMPARE(modal->content()->geometry(), QRect(0, 0, 768, 700));
    QCOMPARE(settingsScreenOf(modal)->findChild<QLabel *>(s(u"settings.version"))->text(), QString());
}

void TestSettingsScreen::loadsStoredValuesAndTheDevices()
{
    SettingsFixture f;
    core::Preferences &prefs = f.context->preferences();
    prefs.setBool(s(u"quenli-notif-enabled"), false);
    prefs.setString(s(u"quenli-mic-device"), s(u"m2"));
    // No device below has this id, which sets up the case of a speaker that is not plugged in.
    prefs.setString(s(u"quenli-speaker-device"), s(u"unplugged"));
    prefs.setBool(s(u"quenli-auto-gain"), false);
    f.fakes.launchAtLogin.enabled = true;
    f.engine->setDevices({ { s(u"m1"), QString(), Kind::AudioInput }, { s(u"m2"), QString(), Kind::AudioInput },
        { s(u"cam-a"), s(u"Front camera"), Kind::VideoInput }, { s(u"cam-b"), QString(), Kind::VideoInput },
        { s(u"s1"), s(u"Headset"), Kind::AudioOutput } });

    SettingsScreen *screen = settingsScreenOf(openSettings(f, &f.fakes.launchAtLogin));
    QComboBox *microphones = screen->deviceRow(Kind::AudioInput)->list();
    // The wait covers the loading of the devices; the lists below are then read without waiting.
    QTRY_COMPARE(texts(microphones), (QStringList { s(u"Default"), s(u"Microphone 1"), s(u"Microphone 2") }));
    // The stored id "m2" selects the entry, and its label comes from being the second unnamed
    // microphone.
    QCOMPARE(microphones->currentText(), s(u"Microphone 2"));
    QCOMPARE(texts(screen->deviceRow(Kind::VideoInput)->list()),
        (QStringList { s(u"Default"), s(u"Front camera"), s(u"Camera 2") }));
    // A stored speaker that is not plugged in shows "Default" and stays stored.
    QCOMPARE(screen->deviceRow(Kind::AudioOutput)->list()->currentText(), s(u"Default"));
    QCOMPARE(prefs.getString(s(u"quenli-speaker-device")), s(u"unplugged"));

    // Notifications, automatic gain and launch at startup were set above. The others have no
    // stored value and show their default, which is on.
    const QList<std::pair<SettingsSwitch, bool>> shown { { SettingsSwitch::NotificationsEnabled, false },
        { SettingsSwitch::NotificationSounds, true }, { SettingsSwitch::LaunchAtStartup, true },
        // No stored close action counts as "minimize".
        { SettingsSwitch::MinimizeToTray, true }, { SettingsSwitch::AutoGainControl, false },
        { SettingsSwitch::EchoCancellation, true }, { SettingsSwitch::TypingNoiseDetection, true } };
    for (const auto &[which, on] : shown)
        QCOMPARE(screen->switchRow(which)->isOn(), on);
}

void TestSettingsScreen::writesEveryChangeAtOnce()
{
    SettingsFixture f;
    core::Preferences &prefs = f.context->preferences();
    prefs.setString(s(u"quenli-speaker-device"), s(u"s1"));
    f.engine->setDevices(
        { { s(u"m1"), s(u"Desk mic"), Kind::AudioInput }, { s(u"s1"), s(u"Headset"), Kind::AudioOutput } });
    SettingsScreen *screen = settingsScreenOf(openSettings(f));
    // Once the stored speaker is shown the devices have loaded, so the choices made further down
    // find their entries.
    QTRY_COMPARE(screen->deviceRow(Kind::AudioOutput)->list()->currentText(), s(u"Headset"));

    // Nothing is stored yet, which counts as "minimize", so the first flip turns the switch off
    // and writes "quit".
    flip(screen, SettingsSwitch::MinimizeToTray);
    QCOMPARE(prefs.getString(s(u"quenli-close-action")), s(u"quit"));
    flip(screen, SettingsSwitch::MinimizeToTray);
    QCOMPARE(prefs.getString(s(u"quenli-close-action")), s(u"minimize"));
    flip(screen, SettingsSwitch::NotificationsEnabled);
    QCOMPARE(prefs.getBool(s(u"quenli-notif-enabled")), false);
    flip(screen, SettingsSwitch::NotificationSounds);
    QCOMPARE(prefs.getBool(s(u"quenli-notif-sound")), false);
    flip(screen, SettingsSwitch::EchoCancellation);
    QCOMPARE(prefs.getBool(s(u"quenli-echo-cancel")), false);
    flip(screen, SettingsSwitch::TypingNoiseDetection);
    QCOMPARE(prefs.getBool(s(u"quenli-typing-detect")), false);
    QVERIFY(!screen->switchRow(SettingsSwitch::TypingNoiseDetection)->isOn());

    // "Default" removes the stored speaker; a device is stored by its id.
    choose(screen, Kind::AudioOutput, s(u"Default"));
    // The key is removed and not set to an empty text, so `contains` is asked and not the value.
    QTRY_VERIFY(!prefs.contains(s(u"quenli-speaker-device")));
    choose(screen, Kind::AudioInput, s(u"Desk mic"));
    QTRY_COMPARE(prefs.getString(s(u"quenli-mic-device")), s(u"m1"));
    // The screen keeps the id as well, in step with the preferences.
    QCOMPARE(screen->values().microphone, s(u"m1"));
    QVERIFY(f.errors.isEmpty());
}

void TestSettingsScreen::darkModeFollowsTheThemeMode()
{
    SettingsFixture f;
    f.themeMode->setTheme(config::ThemeMode::System);
    SettingsScreen *screen = settingsScreenOf(openSettings(f));
    auto *darkMode = f.find<ui::kit::SwitchRow>(s(u"settings.switch.darkMode"));
    // With the system mode the switch is off, so the click below asks for dark and not for light.
    QVERIFY(!darkMode->isOn());
    QTest::mouseClick(darkMode->toggle(), Qt::LeftButton);
    QCOMPARE(f.themeMode->mode(), config::ThemeMode::Dark);
    QCOMPARE(f.context->preferences().getString(s(u"theme_mode")), s(u"dark"));
    // The mode and the preference change within the click, while the switch follows the theme a
    // moment later and is waited for.
    QTRY_VERIFY(darkMode->isOn());
    QVERIFY(screen->model().darkMode);
    // A change made elsewhere shows while the screen is open.
    f.themeMode->setTheme(config::ThemeMode::Light);
    QTRY_VERIFY(!darkMode->isOn());
}

void TestSettingsScreen::quickReactionPickerReplacesOneSlot()
{
    SettingsFixture f;
    SettingsScreen *screen = settingsScreenOf(openSettings(f));
    auto *row = f.find<QuickReactionRow>(s(u"settings.quickReactions"));
    // Kept for comparison: the cross must leave this list alone, and a choice may change one place
    // in it.
    const QStringList before = f.backend->messages().quickReactionsProvider.read();
    QTRY_COMPARE(row->boxes().size(), 7);
    const QList<QRect> boxes = row->boxRects();
    // The separator stands between the third and the fourth box, on their line.
    const QRect separator = row->separatorRect();
    // The rectangles are in the row's own coordinates, the same ones the clicks below use.
    QVERIFY(separator.left() > boxes.at(2).right());
    QVERIFY(separator.right() < boxes.at(3).left());
    QCOMPARE(separator.size(), QSize(1, 32));
    QCOMPARE(separator.center().y(), boxes.at(3).center().y());
    QCOMPARE(row->boxes().at(2).bordered, true);
    QCOMPARE(row->boxes().at(3).bordered, false);

    // The cross changes nothing.
    QTest::mouseClick(row, Qt::LeftButton, {}, boxes.at(0).center());
    ui::kit::Modal *picker = f.waitForModal(s(u"quickReactionPicker"));
    QVERIFY(picker);
    QCOMPARE(picker->content()->size(), QSize(420, 520));
    f.click(s(u"quickReactionPicker.close"));
    // Only the settings screen remains, so the picker is gone before the list is compared.
    QTRY_COMPARE(f.layer->modals().size(), 1);
    QCOMPARE(f.backend->messages().quickReactionsProvider.read(), before);

    // Choosing replaces the slot, stores all seven and shows at once.
    QTest::mouseClick(row, Qt::LeftButton, {}, boxes.at(4).center());
    picker = f.waitForModal(s(u"quickReactionPicker"));
    QVERIFY(picker);
    // Sends the picker's signal directly, so the test does not depend on where an emoji stands in
    // the grid.
    emit picker->findChild<ui::kit::QuenliEmojiPicker *>()->selected(s(u"🦄"));
    QStringList after = before;
    after[4] = s(u"🦄");
    // The fifth place changes and the other six stay; comparing whole lists would also reveal a
    // shifted order.
    QTRY_COMPARE(f.backend->messages().quickReactionsProvider.read(), after);
    QCOMPARE(f.context->preferences().getStringList(s(u"quenli-quick-reactions")), after);
    QTRY_COMPARE(row->boxes().at(4).emoji, s(u"🦄"));
    QCOMPARE(screen->model().quickReactions.size(), 7);
}

void TestSettingsScreen::launchAtStartupWritesTheAutostartEntry()
{
    SettingsFixture f;
    QTemporaryDir config;
    // The test does not create the "autostart" folder itself; it only names it inside the
    // temporary one.
    platform::linuxos::XdgAutostart autostart(config.filePath(s(u"autostart")));
    autostart.setup(s(u"Quenli"), s(u"/opt/quenli/quenli_app"), {});
    SettingsScreen *screen = settingsScreenOf(openSettings(f, &autostart));
    QVERIFY(!screen->switchRow(SettingsSwitch::LaunchAtStartup)->isOn());
    flip(screen, SettingsSwitch::LaunchAtStartup);
    QFile entry(autostart.entryPath());
    // Opened without waiting, because the entry is written within the click.
    QVERIFY(entry.open(QIODevice::ReadOnly));
    // The path stands in quotes, so that one with spaces would stay a single argument.
    QVERIFY(entry.readAll().contains("Exec=\"/opt/quenli/quenli_app\""));
    entry.close();
    f.click(s(u"settings.close"));
    QTRY_VERIFY(f.layer->modals().isEmpty());

    // Opened again, the screen reads it back; off removes it.
    screen = settingsScreenOf(openSettings(f, &autostart));
    // A new screen over the same folder: the state comes from the entry on disk, not from the
    // closed screen.
    QVERIFY(screen->switchRow(SettingsSwitch::LaunchAtStartup)->isOn());
    flip(screen, SettingsSwitch::LaunchAtStartup);
    QVERIFY(!QFile::exists(autostart.entryPath()));
    // Neither turning it on nor off failed, so there was nothing to tell the user.
    QCOMPARE(f.snacks->currentText(), QString());
}

void TestSettingsScreen::aFailedLaunchWriteMovesTheSwitchBack()
{
    SettingsFixture f;
    // A file where the autostart folder should be: nothing can be written there.
    QFile blocker(f.dir.filePath(s(u"autostart")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    platform::linuxos::XdgAutostart autostart(blocker.fileName());
    autostart.setup(s(u"Quenli"), s(u"/opt/quenli/quenli_app"), {});
    SettingsScreen *screen = settingsScreenOf(openSettings(f, &autostart));
    flip(screen, SettingsSwitch::LaunchAtStartup);
    QVERIFY(!screen->switchRow(SettingsSwitch::LaunchAtStartup)->isOn());
    // The screen's own values go back too, not just the switch the user sees.
    QVERIFY(!screen->values().launchAtStartup);
    QCOMPARE(f.snacks->currentText(),
        s(u"Launch at startup could not be turned on: the start-up entry could not be written."));

    // Without the desktop's start-up entries the switch cannot be turned on either.
    f.click(s(u"settings.close"));
    QTRY_VERIFY(f.layer->modals().isEmpty());
    // Opened without `launch` this time, so the click has nothing to write through and the switch
    // stays off.
    screen = settingsScreenOf(openSettings(f));
    flip(screen, SettingsSwitch::LaunchAtStartup);
    QVERIFY(!screen->switchRow(SettingsSwitch::LaunchAtStartup)->isOn());
}
