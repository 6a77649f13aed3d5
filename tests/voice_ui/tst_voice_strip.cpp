/*
 * Checks the voice strip, the participant rows below a channel and the per-user volume menu, from
 * plain functions up to painted widgets. The model tests feed inputs to voiceStripFor or
 * voiceParticipantRowsFor and compare the returned fields. The widget tests push models in through
 * setModel, then click, move a slider or grab the picture, and read what the callbacks appended to
 * a local list. Two tests also save a picture when QUENLI_SCREENSHOT_DIR is set, which changes
 * none of the checks.
 */
#include "tst_voice_strip.h"

#include "support/themed.h"
#include "support/window_input.h"
#include "texts.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/kit/text_styles.h"
#include "ui/panels/channel_item.h"
#include "ui/panels/voice_participant_rows.h"
#include "ui/voice/voice_strip.h"
#include "ui/voice/volume_slider.h"

#include <QSlider>
#include <QTest>

using namespace quenli;
using testing::keys;
using testing::s;
using namespace quenli::ui::voice;
using providers::VoiceConnectionState;
using ui::panels::OwnVoiceState;
using ui::panels::VoiceParticipantRow;

namespace {

// Sets the state alone. Muted, sharing and the permissions keep the defaults of
// VoiceControlInputs, so a change to those defaults can shift the expected values of the tests
// that start here.
VoiceControlInputs controls(VoiceConnectionState state)
{
    VoiceControlInputs in;
    in.state = state;
    return in;
}

models::VoicePresenceEntry entry(const char *userId, const char *name, bool muted = false)
{
    models::VoicePresenceEntry e;
    e.userId = s(userId);
    e.username = s(name);
    e.muted = muted;
    return e;
}

// Fixes the order mic, headphones, camera, screen share, disconnect; the expected list in the
// state test is written in that order.
QList<bool> enabled(const VoiceStripModel &model)
{
    return { model.mic.enabled, model.headphones.enabled, model.camera.enabled, model.screenShare.enabled,
        model.disconnect.enabled };
}

} // namespace

void TestVoiceStrip::stripFollowsTheRoomAndItsState_data()
{
    // The acts column is the enabled flag expected of the four controls other than disconnect.
    // QFETCH finds the columns by name at run time, so the strings must match its variables.
    QTest::addColumn<VoiceConnectionState>("state");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("acts");
    QTest::newRow("disconnected") << VoiceConnectionState::Disconnected << s("Disconnected") << false;
    QTest::newRow("connecting") << VoiceConnectionState::Connecting << s("Connecting...") << false;
    QTest::newRow("connected") << VoiceConnectionState::Connected << s("Voice Connected") << true;
    QTest::newRow("reconnecting") << VoiceConnectionState::Reconnecting << s("Reconnecting...") << false;
}

void TestVoiceStrip::stripFollowsTheRoomAndItsState()
{
    QFETCH(VoiceConnectionState, state);
    QFETCH(QString, text);
    QFETCH(bool, acts);
    // Without a channel the strip stays hidden, even if the state says connected.
    QVERIFY(!voiceStripFor(std::nullopt, controls(state)).visible);
    const VoiceStripModel model = voiceStripFor(s("ch-1"), controls(state));
    QVERIFY(model.visible);
    QCOMPARE(model.stateText, text);
    // Disconnect works in every state, the others only when connected.
    QCOMPARE(enabled(model), (QList<bool> { acts, acts, acts, acts, true }));
    // Muted is a tint here, not a state: the inputs leave the muted flag at its default, and all
    // four rows expect the same tint.
    QCOMPARE(model.mic.tint, ControlTint::Muted);
    QCOMPARE(model.disconnect.tint, ControlTint::Error);
    QCOMPARE(model.disconnect.tooltip, s("Disconnect"));
}

void TestVoiceStrip::stripActsOnlyWhenConnectedAndTellsARefusedUnmute()
{
    // Muted in a channel without Speak: the strip refuses to unmute, as the call bar does.
    VoiceControlInputs refused = controls(VoiceConnectionState::Connected);
    refused.muted = true;
    // One of three permissions is granted. The checks expect mic and camera off but screen share
    // on, so a missing permission disables its own button and not the whole strip.
    refused.permissions = { false, false, true };
    VoiceStripModel model = voiceStripFor(s("ch-1"), refused);
    QVERIFY(!model.mic.enabled);
    QCOMPARE(model.mic.tooltip, s("No permission to speak"));
    QCOMPARE(model.mic.tint, ControlTint::Error);
    QVERIFY(!model.camera.enabled);
    QVERIFY(model.screenShare.enabled);

    testing::Themed themed;
    QWidget page;
    page.resize(400, 300);
    // A message stays for 30 seconds, so it is still current when read. The strip is not handed
    // this host, yet its message has to arrive here.
    ui::kit::SnackBarHost snacks(&page, themed.theme, std::chrono::seconds(30));
    QStringList log;
    CallControlActions actions;
    actions.toggleMute = [&log] { log.append(s("mute")); };
    actions.toggleCamera = [&log] { log.append(s("camera")); };
    actions.startScreenShare = [&log](QWidget *) { log.append(s("share")); };
    actions.stopScreenShare = [&log] { log.append(s("stop")); };
    actions.disconnect = [&log] { log.append(s("disconnect")); };
    // The page owns the strip as its parent, so nothing deletes it here. Before the first model it
    // has to be hidden.
    auto *strip = new VoiceStrip(themed.theme, actions, &page);
    strip->setGeometry(0, 0, 240, 60);
    QVERIFY(!strip->isVisibleTo(&page));
    testing::WindowInput input(&page);
    // Buttons are found by object name, such as voiceStrip.mic. If one is renamed in the strip,
    // findChild returns null here.
    const auto click = [strip, &input](const char *name) {
        input.click(strip->findChild<QAbstractButton *>(s("voiceStrip.") + s(name)));
    };

    strip->setModel(voiceStripFor(s("ch-1"), controls(VoiceConnectionState::Connecting)));
    QVERIFY(strip->isVisible());
    QCOMPARE(strip->stateLabel()->toolTip(), s("Connecting..."));
    // Four clicks while connecting: three land on disabled buttons and must log nothing, which
    // leaves one entry.
    click("mic");
    click("camera");
    click("screenShare");
    click("disconnect");
    QCOMPARE(log, QStringList { s("disconnect") });

    // With sharing set, the same button has to call stopScreenShare and not startScreenShare. The
    // log is not cleared, so the earlier disconnect still stands first.
    VoiceControlInputs sharing = controls(VoiceConnectionState::Connected);
    sharing.sharing = true;
    strip->setModel(voiceStripFor(s("dm-u-a-u-b-"), sharing));
    click("mic");
    click("screenShare");
    QCOMPARE(log, (QStringList { s("disconnect"), s("mute"), s("stop") }));
    const QString folder = qEnvironmentVariable("QUENLI_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        strip->grab().save(folder + s("/voice_strip_connected.png"));

    strip->showMicrophoneRefused();
    QCOMPARE(snacks.currentText(),
        s("Microphone permission is required to unmute. Please enable it in your device settings."));
    // Replaces the microphone message, so that a second one would be noticed once the strip is
    // hidden.
    snacks.show(s("other"));
    // Once the room is left the strip is gone, and tells nothing.
    strip->setModel(voiceStripFor(std::nullopt, controls(VoiceConnectionState::Disconnected)));
    strip->showMicrophoneRefused();
    QCOMPARE(snacks.currentText(), s("other"));
}

void TestVoiceStrip::participantRowsUseTheLocalStateForTheOwnRow()
{
    OwnVoiceState own;
    own.userId = s("me");
    own.displayName = s("Me");
    own.joinedChannelId = s("ch-1");
    own.muted = true;
    // All three users are marked as talking, two of them muted, which shows that muted wins over
    // this map.
    own.talking = { { s("me"), true }, { s("u-b"), true }, { s("u-c"), true } };
    const QList<models::VoicePresenceEntry> others { entry("u-b", "", false), entry("u-c", "Cid", true) };

    // Joining, before the own row arrives: a stand-in first, connecting.
    QList<VoiceParticipantRow> rows = ui::panels::voiceParticipantRowsFor(s("ch-1"), others, own);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0).userId, s("me"));
    QVERIFY(rows.at(0).own && rows.at(0).connecting);
    // Muted never talks; an empty name shows the id.
    QVERIFY(!rows.at(0).talking);
    QCOMPARE(rows.at(1).name, s("u-b"));
    QVERIFY(rows.at(1).talking && !rows.at(1).own);
    QVERIFY(!rows.at(2).talking);

    // The own row has arrived: it replaces the stand-in and keeps the local flags.
    own.connected = true;
    own.muted = false;
    own.deafened = true;
    QList<models::VoicePresenceEntry> listed = others;
    listed.prepend(entry("me", "Me", true));
    rows = ui::panels::voiceParticipantRowsFor(s("ch-1"), listed, own);
    QCOMPARE(rows.size(), 3);
    QVERIFY(rows.at(0).own && !rows.at(0).connecting);
    QVERIFY(!rows.at(0).muted && rows.at(0).deafened && rows.at(0).talking);

    // Another channel shows no stand-in; signed out, nobody is own.
    QCOMPARE(ui::panels::voiceParticipantRowsFor(s("ch-2"), others, own).size(), 2);
    // The list still holds the entry for me, which now counts as an ordinary participant.
    own.userId.reset();
    rows = ui::panels::voiceParticipantRowsFor(s("ch-1"), listed, own);
    QCOMPARE(rows.size(), 3);
    QVERIFY(std::none_of(rows.begin(), rows.end(), [](const VoiceParticipantRow &row) { return row.own; }));
}

void TestVoiceStrip::joiningRowIsFaintAndOthersTalkInGreen()
{
    testing::Themed themed;
    ui::panels::ChannelItem item(themed.theme, nullptr);
    ui::panels::ChannelRowModel model;
    model.channel.id = s("ch-1");
    model.channel.name = s("Lounge");
    model.channel.type = models::ChannelType::Voice;
    // The flags are positional, own and connecting first. Adding or moving a field in
    // VoiceParticipantRow changes their meaning, and neighbouring bools give no type error.
    VoiceParticipantRow joining { s("me"), s("Me"), {}, true, true, false, false, false, false, false };
    VoiceParticipantRow talking { s("u-b"), s("Bob"), {}, false, false, true, false, false, true, false };
    model.participants = { joining, talking };
    item.setModel(model);
    item.resize(240, item.sizeHint().height());
    const int h = ui::panels::ChannelItem::kRowHeight;
    const int line = ui::panels::ChannelItem::kParticipantHeight;
    // One channel row plus a line for each participant. A point 4 below h + line lies in the
    // second line and finds Bob; y = 10 lies in the channel row, where there is nobody.
    QCOMPARE(item.height(), h + 2 * line);
    QCOMPARE(item.participantAt(QPoint(60, h + line + 4))->userId, s("u-b"));
    QCOMPARE(item.participantAt(QPoint(60, 10)), std::nullopt);
    const QImage faint = item.grab().toImage();
    // The same line connected: the avatar at full strength.
    joining.connecting = false;
    model.participants = { joining, talking };
    item.setModel(model);
    const QImage full = item.grab().toImage();
    // x is 8 + 24 + 2 + 10 = 44, y the middle of the first participant line. Only connecting
    // differs between the two pictures. Widget positions equal picture pixels at a device pixel
    // ratio of 1.
    const QPoint avatar(8 + 24 + 2 + 10, h + line / 2);
    QVERIFY(faint.pixelColor(avatar) != full.pixelColor(avatar));
    // The talking participant's ring is green.
    const QPoint ring(8 + 24 + 2 + 10, h + line + line / 2 - 11);
    // The point is 11 above the middle of the second line, and the green channel alone is
    // compared: 0xA5, or 165.
    QCOMPARE(full.pixelColor(ring).green(), QColor(0xFF3BA55C).green());
    const QString folder = qEnvironmentVariable("QUENLI_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        faint.save(folder + s("/voice_participants_joining.png"));
}

void TestVoiceStrip::volumeMenuReadsPercentagesAndResets()
{
    QCOMPARE(volumeLabel(0), s("0%"));
    QCOMPARE(volumeLabel(0.7), s("70%"));
    QCOMPARE(volumeLabel(2.0), s("200%"));

    testing::Themed themed;
    QList<double> volumes;
    // A slider step is a tenth of the volume: 0.7 sits at 7, and 20 means 2.0. The starting value
    // is not reported, so the list below holds just the two changes.
    VolumeSlider slider(themed.theme, 0.7, [&volumes](double v) { volumes.append(v); });
    QCOMPARE(slider.label(), s("70%"));
    QCOMPARE(slider.slider()->value(), 7);
    slider.slider()->setValue(0);
    QCOMPARE(slider.label(), s("0%"));
    QVERIFY(slider.showsMutedSpeaker());
    slider.slider()->setValue(20);
    QCOMPARE(slider.label(), s("200%"));
    QVERIFY(!slider.showsMutedSpeaker());
    // Every step reaches the service at once.
    QCOMPARE(volumes, (QList<double> { 0.0, 2.0 }));

    QList<double> set;
    // At 1.0 there is nothing to reset, so that entry is disabled; at 0.7 it is enabled and a tap
    // sends 1.0. The second action is left empty, and View Profile is listed all the same.
    ParticipantMenuActions actions { [&set](double v) { set.append(v); }, {} };
    QList<ui::kit::ContextMenuItem> items = participantMenuItems(themed.theme, 1.0, actions);
    QCOMPARE(items.size(), 6);
    QVERIFY(items.at(0).isHeader);
    QCOMPARE(items.at(0).label, s("User Volume"));
    QVERIFY(items.at(1).customBuilder);
    QCOMPARE(items.at(3).label, s("Reset Volume"));
    QVERIFY(items.at(3).isDisabled);
    QCOMPARE(items.at(5).label, s("View Profile"));
    items = participantMenuItems(themed.theme, 0.7, actions);
    QVERIFY(!items.at(3).isDisabled);
    items.at(3).onTap();
    QCOMPARE(set, QList<double> { 1.0 });
    // Built without a parent, the row belongs to the caller, hence the unique_ptr. The static_cast
    // is unchecked, so the builder has to return the VolumeSlider itself and not a wrapper.
    std::unique_ptr<QWidget> row(items.at(1).customBuilder(nullptr, [] {}));
    QCOMPARE(static_cast<VolumeSlider *>(row.get())->label(), s("70%"));
}
