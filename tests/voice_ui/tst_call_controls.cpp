/*
 * Checks the call control bar from its model up to pointer input. The first tests turn a
 * VoiceControlInputs into a bar model and compare it as text; later ones put such a model into a
 * CallControlBar, click its buttons, and wrap the bar in AutoHideCallControls to watch it hide and
 * return. Actions are lambdas writing to a local log, which shows what ran and in which order. In
 * the hiding tests each pointer step starts from the state the previous one left, so their order
 * matters.
 */
#include "tst_call_controls.h"

#include "support/coro_test.h"
#include "support/themed.h"
#include "support/window_input.h"
#include "ui/kit/overlay_layer.h"
#include "ui/voice/auto_hide_call_controls.h"
#include "ui/voice/call_control_bar.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

using namespace quenli;
using namespace quenli::ui::voice;
using providers::VoiceConnectionState;

namespace {

QStringList names(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *text : texts)
        list.append(QString::fromUtf8(text));
    return list;
}

/// One button as a line: "<tooltip> on|off", e.g. "Unmute on".
QString line(const ControlButtonModel &button)
{
    return button.tooltip + (button.enabled ? QStringLiteral(" on") : QStringLiteral(" off"));
}

// Expected lists must follow this order. The ring button is left out because it is optional in the
// model and has a test of its own.
QStringList lines(const CallControlBarModel &bar)
{
    return { line(bar.mic), line(bar.headphones), line(bar.camera), line(bar.screenShare), line(bar.disconnect) };
}

// One flag fills all three permissions, so these inputs either allow everything or nothing; a
// mixed answer is checked through voicePermissionsFor.
VoiceControlInputs inputs(VoiceConnectionState state, bool muted, bool cameraOn, bool sharing, bool allowed)
{
    VoiceControlInputs in;
    in.state = state;
    in.muted = muted;
    in.cameraOn = cameraOn;
    in.sharing = sharing;
    in.permissions = { allowed, allowed, allowed };
    return in;
}

} // namespace

void TestCallControls::buttonsFollowStateAndPermissions_data()
{
    QTest::addColumn<VoiceControlInputs>("in");
    QTest::addColumn<QStringList>("expected");
    const auto c = VoiceConnectionState::Connected;
    // The last word is the enabled flag and the rest is the tooltip, which names what a click
    // would do: "Camera On off" is a disabled button for turning the camera on.
    QTest::newRow("connecting: only Disconnect works") << inputs(VoiceConnectionState::Connecting, false, false, false,
        true) << names({ "Mute off", "Deafen off", "Camera On off", "Share Screen off", "Disconnect on" });
    // Mute, camera and share are all active, so the tooltips switch to the opposite action, while
    // the enabled flags stay as in the connecting row.
    QTest::newRow("reconnecting with everything on") << inputs(VoiceConnectionState::Reconnecting, true, true, true,
        true) << names({ "Unmute off", "Deafen off", "Camera Off off", "Stop Sharing off", "Disconnect on" });
    QTest::newRow("connected and allowed") << inputs(c, false, false, false,
        true) << names({ "Mute on", "Deafen on", "Camera On on", "Share Screen on", "Disconnect on" });
    // Everything that would have to be started is refused and its tooltip gives the reason. Deafen
    // stays enabled, as it depends on no permission.
    QTest::newRow("muted without the speak permission cannot unmute")
        << inputs(c, true, false, false, false)
        << names({ "No permission to speak off", "Deafen on", "No permission to use camera off",
               "No permission to share screen off", "Disconnect on" });
    // The permissions are refused as in the row before, but now all three things are running.
    // Permissions limit only starting, so each of them can still be stopped.
    QTest::newRow("without permissions one can still mute, turn the camera off and stop sharing") << inputs(c, false,
        true, true, false) << names({ "Mute on", "Deafen on", "Camera Off on", "Stop Sharing on", "Disconnect on" });
    QTest::newRow("muted with the speak permission") << inputs(c, true, false, false,
        true) << names({ "Unmute on", "Deafen on", "Camera On on", "Share Screen on", "Disconnect on" });
}

void TestCallControls::buttonsFollowStateAndPermissions()
{
    QFETCH(VoiceControlInputs, in);
    QFETCH(QStringList, expected);
    const CallControlBarModel bar = callControlBarFor(in, false);
    QCOMPARE(lines(bar), expected);
    // Icon, tint and fill are compared in the disabled rows too, so they have to follow the inputs
    // alone and not change when a button can't be used.
    QCOMPARE(bar.mic.icon, in.muted ? VoiceGlyph::MicOff : VoiceGlyph::Mic);
    QCOMPARE(bar.mic.tint, in.muted ? ControlTint::Error : ControlTint::White);
    QCOMPARE(bar.camera.tint, in.cameraOn ? ControlTint::Green : ControlTint::White);
    QCOMPARE(bar.screenShare.fill, in.sharing ? ControlFill::Raised : ControlFill::Plain);
    QCOMPARE(bar.disconnect.fill, ControlFill::Error);
}

void TestCallControls::onlyServerChannelsAskPermissions()
{
    QStringList asked;
    // Records every question and refuses Speak alone, so the result shows where each answer lands:
    // false in the first field, true in the other two.
    const auto deny = [&asked](const QString &channel, models::Permission::Value permission) {
        asked.append(channel + u':' + QString::number(int(permission)));
        return permission != models::Permission::Speak;
    };
    // Neither a missing channel nor a "dm-" room may reach the callback; both give the default
    // permissions, and the empty list afterwards proves that nothing was asked.
    QCOMPARE(voicePermissionsFor(std::nullopt, deny), VoicePermissions {});
    QCOMPARE(voicePermissionsFor(QStringLiteral("dm-a-b"), deny), VoicePermissions {});
    QVERIFY(asked.isEmpty());
    QCOMPARE(voicePermissionsFor(QStringLiteral("c-1"), deny), (VoicePermissions { false, true, true }));
    QCOMPARE(asked.size(), 3);
}

void TestCallControls::ringNeedsBothTheWishAndTheAction_data()
{
    QTest::addColumn<bool>("showRing");
    QTest::addColumn<bool>("action");
    QTest::addColumn<bool>("shown");
    QTest::newRow("both") << true << true << true;
    QTest::newRow("no action") << true << false << false;
    QTest::newRow("not wanted") << false << true << false;
}

void TestCallControls::ringNeedsBothTheWishAndTheAction()
{
    QFETCH(bool, showRing);
    QFETCH(bool, action);
    QFETCH(bool, shown);
    testing::Themed themed;
    CallControlActions actions;
    // Leaving the action unset is how the bar learns that it can't ring, so this has to be settled
    // before the bar is built.
    if (action)
        actions.ring = [] {};
    CallControlBar bar(themed.theme, actions);
    bar.resize(600, CallControlBar::kHeight);
    bar.setModel(callControlBarFor(inputs(VoiceConnectionState::Connected, false, false, false, true), showRing));
    // A child of a window that isn't shown reports isVisible() as false, so without this the
    // "both" row would fail.
    bar.show();
    QCOMPARE(bar.findChild<QWidget *>(QStringLiteral("callControls.ring"))->isVisible(), shown);
    // The bar's own model has to lose the ring as well when the action is missing, even though the
    // model passed to setModel was built with showRing true.
    QCOMPARE(bar.model().ring.has_value(), shown);
    if (shown)
        QCOMPARE(bar.model().ring->tooltip, QStringLiteral("Ring"));
}

void TestCallControls::clicksReachOnlyEnabledActions()
{
    testing::Themed themed;
    QStringList log;
    CallControlActions actions;
    actions.toggleMute = [&log] { log.append(QStringLiteral("mute")); };
    actions.toggleCamera = [&log] { log.append(QStringLiteral("camera")); };
    actions.startScreenShare = [&log](QWidget *) { log.append(QStringLiteral("start share")); };
    actions.stopScreenShare = [&log] { log.append(QStringLiteral("stop share")); };
    actions.disconnect = [&log] { log.append(QStringLiteral("disconnect")); };
    CallControlBar bar(themed.theme, actions);
    bar.resize(600, CallControlBar::kHeight);
    testing::WindowInput input(&bar);
    // Looks the button up by object name for each click, so it works on whatever the latest
    // setModel left there.
    const auto click = [&bar, &input](const char *name) {
        input.click(bar.findChild<QAbstractButton *>(QStringLiteral("callControls.") + QLatin1String(name)));
    };
    // Muted without the permission: no unmute, no camera; stopping the share still works.
    bar.setModel(callControlBarFor(inputs(VoiceConnectionState::Connected, true, false, true, false), false));
    click("mic");
    click("camera");
    click("screenShare");
    click("disconnect");
    // Four clicks leave two entries: mic and camera are disabled, and the share button takes the
    // stop path because sharing is true.
    QCOMPARE(log, (names({ "stop share", "disconnect" })));
    log.clear();
    // Still muted but now allowed, so the mic acts; with sharing false the same share button calls
    // startScreenShare instead.
    bar.setModel(callControlBarFor(inputs(VoiceConnectionState::Connected, true, false, false, true), false));
    click("mic");
    click("screenShare");
    QCOMPARE(log, (names({ "mute", "start share" })));
}

void TestCallControls::controlsHideWhenIdleAndComeBackOnMovement()
{
    testing::Themed themed;
    auto *content = new QWidget;
    auto *inner = new QWidget(content);
    inner->setGeometry(0, 0, 200, 200);
    auto *bar = new CallControlBar(themed.theme, {});
    // The call above a strip of the page, so the pointer can leave it inside the window.
    QWidget window;
    window.resize(600, 480);
    // The controls hide after 40 ms of idling and fade in 0 ms, so shown() jumps between 1.0 and
    // 0.0 and can be compared exactly.
    auto *controls = new AutoHideCallControls(
        content, bar, { std::chrono::milliseconds(40), std::chrono::milliseconds(0) }, &window);
    controls->setGeometry(0, 0, 600, 400);
    testing::WindowInput input(&window);
    // Shown at first, then hidden after the idle time without any movement.
    QCOMPARE(controls->shown(), 1.0);
    QVERIFY(bar->mask().isEmpty());
    // The pointer rests over the call away from its children, so what follows is no entering.
    input.moveTo(testing::WindowInput::at(content, QPoint(400, 100)));
    QVERIFY(testing::waitUntil([&] { return controls->shown() == 0.0; }));
    // Hidden, only its buttons take the pointer, where they stand when shown.
    QCOMPARE(bar->mask(), bar->buttonArea());
    // The lower left corner lies beside the buttons, so the mask must leave it out.
    QVERIFY(!bar->mask().contains(QPoint(5, CallControlBar::kHeight - 5)));
    // The controls are 400 high, so this is their bottom edge. The bar stays there while hidden,
    // which keeps its buttons where the user last saw them.
    QCOMPARE(bar->y(), 400 - CallControlBar::kHeight);

    // A movement over a child of the content shows the controls again.
    input.moveTo(testing::WindowInput::at(inner, QPoint(10, 10)));
    // Compared without waiting: the movement itself has to bring the controls back, not a later
    // timer.
    QCOMPARE(controls->shown(), 1.0);
    QCOMPARE(bar->y(), 400 - CallControlBar::kHeight);
    QVERIFY(bar->mask().isEmpty());

    // Leaving hides at once, without waiting for the idle time.
    input.moveTo(testing::WindowInput::at(&window, QPoint(300, 440)));
    // At y 440 the pointer is below the controls, which end at 400, but still inside the window's
    // 480, so it has left the call and not the window.
    QCOMPARE(controls->shown(), 0.0);

    // A child added later is followed too: a movement over it, then a press.
    input.moveTo(testing::WindowInput::at(content, QPoint(400, 100)));
    QVERIFY(testing::waitUntil([&] { return controls->shown() == 0.0; }));
    auto *late = new QWidget(content);
    late->setGeometry(300, 0, 50, 50);
    late->show();
    const QPoint onLate = testing::WindowInput::at(late, QPoint(5, 5));
    input.moveTo(onLate);
    QCOMPARE(controls->shown(), 1.0);
    // Hidden once more while the pointer rests on the late child, so that the press has something
    // to bring back.
    QVERIFY(testing::waitUntil([&] { return controls->shown() == 0.0; }));
    // No moveTo comes between, so the press alone has to show the controls.
    input.press(onLate);
    QCOMPARE(controls->shown(), 1.0);
    input.release(onLate);
}

void TestCallControls::restingPointerKeepsTheControlsAndAFadedButtonActs()
{
    testing::Themed themed;
    QStringList log;
    CallControlActions actions;
    actions.toggleMute = [&log] { log.append(QStringLiteral("mute")); };
    actions.toggleDeafen = [&log] { log.append(QStringLiteral("deafen")); };
    auto *content = new QWidget;
    auto *bar = new CallControlBar(themed.theme, actions);
    bar->setModel(callControlBarFor(inputs(VoiceConnectionState::Connected, false, false, false, true), false));
    QWidget window;
    auto *controls = new AutoHideCallControls(
        content, bar, { std::chrono::milliseconds(30), std::chrono::milliseconds(0) }, &window);
    window.resize(600, 400);
    controls->setGeometry(window.rect());
    testing::WindowInput input(&window);
    auto *mic = bar->findChild<QAbstractButton *>(QStringLiteral("callControls.mic"));
    auto *headphones = bar->findChild<QAbstractButton *>(QStringLiteral("callControls.headphones"));
    // Both points are taken once and used again while the bar is hidden, which works only because
    // hiding doesn't move the buttons.
    const QPoint micAt = testing::WindowInput::at(mic);
    const QPoint headphonesAt = testing::WindowInput::at(headphones);

    // Resting on the bar through several idle times keeps it shown.
    input.moveTo(micAt);
    // Counting timeouts proves that idle times really ran out; a bar that is merely still shown
    // could also mean that too little time had passed. It also requires the timer to keep firing
    // while the pointer rests on the bar.
    QSignalSpy idle(controls->findChild<QTimer *>(QStringLiteral("autoHideControls.hideTimer")), &QTimer::timeout);
    QVERIFY(testing::waitUntil([&] { return idle.count() >= 3; }));
    QCOMPARE(controls->shown(), 1.0);

    // Away from the bar, over the call, it fades; a click on a faded button
    // brings the bar back and acts, once.
    input.moveTo(testing::WindowInput::at(content, QPoint(300, 100)));
    QVERIFY(testing::waitUntil([&] { return controls->shown() == 0.0; }));
    // Even with the bar hidden, the button and not the content has to be found here, or the click
    // below would go to the call.
    QCOMPARE(input.widgetAt(headphonesAt), headphones);
    input.click(headphonesAt);
    QCOMPARE(log, QStringList { QStringLiteral("deafen") });
    QCOMPARE(controls->shown(), 1.0);

    // Faded again, the strip beside the buttons lets clicks through to the call.
    input.moveTo(testing::WindowInput::at(content, QPoint(300, 100)));
    QVERIFY(testing::waitUntil([&] { return controls->shown() == 0.0; }));
    const QPoint besideButtons = testing::WindowInput::at(bar, QPoint(10, CallControlBar::kHeight - 10));
    QCOMPARE(input.widgetAt(besideButtons), content);
    // The opening is limited to the strip: at the same moment a button still takes the pointer.
    QCOMPARE(input.widgetAt(micAt), mic);
}

void TestCallControls::underAModalTheControlsChangeWithoutFading()
{
    testing::Themed themed;
    auto *content = new QWidget;
    auto *bar = new CallControlBar(themed.theme, {});
    QWidget window;
    window.resize(600, 480);
    ui::kit::OverlayLayer layer(&window);
    // A fade far longer than the test waits: any value between shows it running.
    auto *controls = new AutoHideCallControls(
        content, bar, { std::chrono::milliseconds(40), std::chrono::milliseconds(60'000) }, &window);
    controls->setGeometry(0, 0, 600, 400);
    window.show();
    testing::WindowInput input(&window);
    const QPoint onCall = testing::WindowInput::at(content, QPoint(300, 100));
    const QPoint belowCall = testing::WindowInput::at(&window, QPoint(300, 440));

    // Without a modal, leaving starts the fade.
    input.moveTo(onCall);
    input.moveTo(belowCall);
    QVERIFY(testing::waitUntil([&] { return controls->shown() < 1.0; }));
    QVERIFY(controls->shown() > 0.0);

    // A modal opening over the running fade ends it at its next step.
    ui::kit::Modal *modal = layer.open(new QWidget, {});
    // Nearly all of the fade's 60 seconds were still to run, so reaching 0.0 here means it was cut
    // short and not that it finished.
    QVERIFY(testing::waitUntil([&] { return controls->shown() == 0.0; }));
    QCOMPARE(bar->mask(), bar->buttonArea());
    modal->close();
    // The first modal has to be gone from the layer, or the next steps would still run under it.
    QVERIFY(testing::waitUntil([&] { return layer.top() == nullptr; }));

    // Shown again, then idle under a new modal: hidden at once, not faded.
    input.moveTo(onCall);
    // With no modal open the controls fade in over the same 60 seconds, so the test can wait for a
    // value above 0.0 but not for 1.0.
    QVERIFY(testing::waitUntil([&] { return controls->shown() > 0.0; }));
    layer.open(new QWidget, {});
    QVERIFY(testing::waitUntil([&] { return controls->shown() == 0.0; }));
}
