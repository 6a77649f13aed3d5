/*
 * Tests the voice channel at two levels: the functions that turn a room's state into a model, and
 * the view that draws it. Voice rigs joined to one fake media hub play the participants, and the
 * view is bound to one rig through a callback that builds a fresh model when asked. Changes
 * therefore travel from a rig's service through the hub to the watched room, and reach the tiles
 * on a refresh. Since that takes event loop turns, tests poll until the expected number of tiles
 * or participants appears, and refresh the view as they poll.
 */
#include "tst_voice_channel.h"

#include "../voice/voice_rig.h"
#include "media/fake/fake_video_track.h"
#include "media/local_participant.h"
#include "media/track_publication.h"
#include "support/coro_test.h"
#include "support/themed.h"
#include "support/window_input.h"
#include "texts.h"
#include "ui/kit/text_styles.h"
#include "ui/voice/voice_channel_view.h"
#include "ui/voice/voice_focus_layout.h"
#include "ui/voice/voice_grid_layout.h"

#include <QTest>

using namespace quenli;
using testing::keys;
using testing::s;
using namespace quenli::ui::voice;
using media::fake::FakeMediaHub;
using providers::VoiceConnectionState;

namespace {

models::VoicePresenceEntry entry(const char *userId, bool deafened)
{
    models::VoicePresenceEntry e;
    e.userId = s(userId);
    e.deafened = deafened;
    return e;
}

// Takes a snapshot of the rig's service. Channel name and permissions keep their defaults, so
// tests that need them set them on the result; later changes in the room need a new call.
VoiceChannelInputs inputsOf(testing::VoiceRig &rig)
{
    VoiceChannelInputs in;
    in.room = rig.service->room();
    in.state = rig.service->connectionState();
    in.talking = rig.service->talking();
    in.ownDeafened = rig.service->isDeafened();
    return in;
}

} // namespace

void TestVoiceChannel::joinPanelFollowsTheSelectedChannel()
{
    // Nothing selected: a name of its own and no way in.
    VoiceChannelModel model = voiceChannelFor({});
    QCOMPARE(model.phase, VoiceChannelModel::Phase::Join);
    QCOMPARE(model.channelName, s("voice"));
    QVERIFY(!model.canConnect);
    // With no channel selected, speaking counts as allowed although connecting does not.
    QVERIFY(model.canSpeak);

    VoiceChannelInputs in;
    in.channelName = s("Lounge");
    in.canConnect = true;
    in.canSpeak = false;
    model = voiceChannelFor(in);
    QCOMPARE(model.channelName, s("Lounge"));
    QVERIFY(model.canConnect);
    QVERIFY(!model.canSpeak);

    testing::Themed themed;
    QList<bool> joins;
    VoiceChannelViewDeps deps { .tiles = { themed.theme, nullptr, 0.85 } };
    // `model` is captured by reference, so assigning to it and calling `refresh()` is enough to
    // change what the view shows.
    deps.model = [&model] { return model; };
    deps.join = [&joins](bool startMuted) { joins.append(startMuted); };
    VoiceChannelView view(std::move(deps));
    view.resize(800, 600);
    testing::WindowInput input(&view);
    auto *join = view.findChild<QAbstractButton *>(s("voiceChannel.join"));
    auto *refused = view.findChild<ui::kit::TextLabel *>(s("voiceChannel.noPermission"));
    QCOMPARE(view.findChild<ui::kit::TextLabel *>(s("voiceChannel.name"))->text(), s("Lounge"));
    QVERIFY(join->isVisible());
    QVERIFY(!refused->isVisible());
    // Without Speak the join starts muted.
    input.click(join);
    QCOMPARE(joins, QList<bool> { true });

    // The same view goes from the button to the refusal, which shows that a refresh switches
    // between them in both visibility and text.
    in.canConnect = false;
    model = voiceChannelFor(in);
    view.refresh();
    QVERIFY(!join->isVisible());
    QVERIFY(refused->isVisible());
    QCOMPARE(refused->text(), s("You do not have permission to connect to this channel"));
}

void TestVoiceChannel::roomsShowJoiningThenParticipantsCountedOnce()
{
    FakeMediaHub hub;
    testing::VoiceRig ann(hub, s("u-ann"));
    // A connection still under way: a room with nobody in it yet.
    ann.engine.hold(s("connect"));
    ann.transport.on("POST", s("functions/v1/livekit-token"), 200, testing::tokenReply(s("u-ann"), s("ch-2")));
    // Started but not waited for: the engine holds the connect step, so running the task here
    // would not end. The room already exists by then, which gives the test its half-joined state.
    auto joining = ann.service->join(s("ch-2"), s("u-ann"), {}, s("Ann"));
    QVERIFY(testing::waitUntil([&] { return ann.service->room() != nullptr; }));
    VoiceChannelInputs in = inputsOf(ann);
    in.channelName = s("Selected elsewhere");
    QCOMPARE(voiceChannelFor(in).phase, VoiceChannelModel::Phase::Joining);
    // The state is set by hand on the snapshot while the room is still empty. Joining and
    // NoParticipants thus differ by the connection state alone.
    in.state = VoiceConnectionState::Connected;
    QCOMPARE(voiceChannelFor(in).phase, VoiceChannelModel::Phase::NoParticipants);
    // Released first, then run: the task can finish only once the held step is let go.
    ann.engine.release(s("connect"));
    testing::runTask(std::move(joining));
    ann.settle();

    // Whatever channel is selected, the joined room is shown.
    in = inputsOf(ann);
    in.channelName = s("Selected elsewhere");
    VoiceChannelModel model = voiceChannelFor(in);
    QCOMPARE(model.phase, VoiceChannelModel::Phase::Room);
    QCOMPARE(model.participantCount, 1);
    QCOMPARE(participantCountText(model.participantCount), s("1 participant"));
    // A tile key is the user's id and the kind of picture. The camera tile is there although no
    // camera has been switched on.
    QCOMPARE(tileKeys(model.tiles), keys({ "u-ann:camera" }));

    testing::VoiceRig bob(hub, s("u-bob"));
    bob.joinRoom(s("ch-2"));
    testing::runTask(bob.service->toggleScreenShare({}));
    // Two people with one share make three tiles: two cameras and Bob's screen. The model is built
    // again on each poll, because a snapshot would not change.
    QVERIFY(testing::waitUntil([&] { return voiceChannelFor(inputsOf(ann)).tiles.size() == 3; }));
    model = voiceChannelFor(inputsOf(ann));
    // The sharer counts once; the own tile comes first.
    QCOMPARE(model.participantCount, 2);
    QCOMPARE(participantCountText(model.participantCount), s("2 participants"));
    QCOMPARE(tileKeys(model.tiles), keys({ "u-ann:camera", "u-bob:screen", "u-bob:camera" }));
}

void TestVoiceChannel::ownDeafenedFlagIsNotOverriddenByPresence()
{
    // The service says "me" is not deafened while presence says it is, and the service wins. Users
    // known from presence are listed just when deafened, so `u-c` is absent, while the own entry
    // stays even when false.
    const QHash<QString, bool> deafened
        = deafenedFor(s("me"), false, { entry("me", true), entry("u-b", true), entry("u-c", false) });
    QCOMPARE(deafened, (QHash<QString, bool> { { s("me"), false }, { s("u-b"), true } }));
    // Without an own id there is no key for the own flag, so `true` is dropped. `u-b` is not
    // deafened, so the result is empty.
    QCOMPARE(deafenedFor({}, true, { entry("u-b", false) }), (QHash<QString, bool> {}));
}

void TestVoiceChannel::viewJoinsTapsIntoFocusAndKeepsTheOrder()
{
    FakeMediaHub hub;
    testing::VoiceRig ann(hub, s("u-ann"));
    testing::VoiceRig bob(hub, s("u-bob"));
    testing::VoiceRig cid(hub, s("u-cid"));
    ann.joinRoom(s("ch-1"));
    bob.joinRoom(s("ch-1"));
    cid.joinRoom(s("ch-1"));
    // The view reads Ann's room, so it is her list of remote participants that has to be complete
    // before the view is built.
    QVERIFY(testing::waitUntil([&] { return ann.service->room()->remoteParticipants().size() == 2; }));

    testing::Themed themed;
    QStringList log;
    VoiceChannelViewDeps deps { .tiles = { themed.theme, nullptr, 0.85 } };
    deps.model = [&ann] { return voiceChannelFor(inputsOf(ann)); };
    // Fixed inputs instead of live ones: Connected is all this test needs for the controls.
    deps.controls = [] {
        VoiceControlInputs in;
        in.state = VoiceConnectionState::Connected;
        return in;
    };
    deps.actions.disconnect = [&log] { log.append(s("leave")); };
    VoiceChannelView view(std::move(deps));
    view.resize(1100, 700);
    testing::WindowInput input(&view);
    QCOMPARE(view.findChild<ui::kit::TextLabel *>(s("voiceChannel.count"))->text(), s("3 participants"));
    QVERIFY(view.grid()->isVisible());
    QCOMPARE(view.shownKeys(), keys({ "u-ann:camera", "u-bob:camera", "u-cid:camera" }));
    auto *gridButton = view.findChild<ControlButton *>(s("voiceChannel.gridLayout"));
    auto *focusButton = view.findChild<ControlButton *>(s("voiceChannel.focusLayout"));
    // The accent tint marks the layout in use; it moves to the other button when the layout
    // changes.
    QCOMPARE(gridButton->model().tint, ControlTint::Accent);
    QCOMPARE(gridButton->toolTip(), s("Grid Layout"));
    QCOMPARE(focusButton->toolTip(), s("Focus Layout"));

    // A tap on Cid's tile stores the order, focuses it and switches.
    VideoTile *cidTile = view.grid()->tile(s("u-cid:camera"));
    input.click(cidTile);
    QVERIFY(view.focusMode());
    QCOMPARE(view.focusedKey(), s("u-cid:camera"));
    QCOMPARE(view.order(), keys({ "u-ann:camera", "u-bob:camera", "u-cid:camera" }));
    QVERIFY(view.focus()->isVisible());
    QCOMPARE(view.focus()->focusedIndex(), 2);
    QCOMPARE(focusButton->model().tint, ControlTint::Accent);

    // Cid leaves: the focus falls back to the first tile.
    cid.leaveRoom();
    // The stored order still names three tiles while two are shown, so the view has to leave out
    // keys whose tile is gone. It is refreshed inside the poll so that it takes up the departure.
    QVERIFY(testing::waitUntil([&] {
        view.refresh();
        return view.shownKeys().size() == 2;
    }));
    // The choice itself is cleared, not just hidden; index 0 is what the layout falls back to when
    // there is none.
    QCOMPARE(view.focusedKey(), std::nullopt);
    QCOMPARE(view.focus()->focusedIndex(), 0);

    // Grid Layout forgets the focus and keeps the order; a reorder reorders.
    input.click(gridButton);
    QVERIFY(!view.focusMode());
    QVERIFY(view.grid()->isVisible());
    view.refresh();
    // Cid's key is still in the order after he left and after a refresh.
    QCOMPARE(view.order(), keys({ "u-ann:camera", "u-bob:camera", "u-cid:camera" }));
    // Looked up again after the switch back to the grid, because tiles may have been replaced
    // since the layout changed.
    VideoTile *annTile = view.grid()->tile(s("u-ann:camera"));
    VideoTile *bobTile = view.grid()->tile(s("u-bob:camera"));
    // Held through the window until the hold lifts it, then over Bob's cell.
    const QPoint grabbed = testing::WindowInput::at(annTile, QPoint(30, 30));
    input.moveTo(grabbed);
    input.press(grabbed);
    // The press alone does not start a drag. The pointer stays still here until the hold has
    // lasted long enough and the tile at index 0 is lifted.
    QTRY_COMPARE(view.grid()->draggingIndex(), std::optional(0));
    const QPoint over = testing::WindowInput::at(bobTile);
    // Moves in sixths of the way, as a hand would, and not in one jump. At step 6 the offset is
    // the whole distance, so the last move ends exactly on `over`.
    for (int step = 1; step <= 6; ++step)
        input.moveTo(grabbed + (over - grabbed) * step / 6);
    QCOMPARE(view.grid()->hoverIndex(), std::optional(1));
    input.release(over);
    // Index 0 dropped on index 1 turns Ann, Bob into Bob, Ann.
    QCOMPARE(view.shownKeys(), keys({ "u-bob:camera", "u-ann:camera" }));
    // Someone new comes after the stored order.
    testing::VoiceRig dan(hub, s("u-dan"));
    dan.joinRoom(s("ch-1"));
    QVERIFY(testing::waitUntil([&] {
        view.refresh();
        return view.shownKeys().size() == 3;
    }));
    QCOMPARE(view.shownKeys(), keys({ "u-bob:camera", "u-ann:camera", "u-dan:camera" }));

    // Clicks the real button in the control bar, so the whole way from the bar to the action given
    // in the dependencies is covered.
    auto *disconnect = view.controls()->bar()->findChild<QAbstractButton *>(s("callControls.disconnect"));
    input.click(disconnect);
    QCOMPARE(log, keys({ "leave" }));
}

void TestVoiceChannel::focusFallsToTheFirstTileAsSharesComeAndGo()
{
    FakeMediaHub hub;
    testing::VoiceRig ann(hub, s("u-ann"));
    testing::VoiceRig bob(hub, s("u-bob"));
    ann.joinRoom(s("ch-1"));
    bob.joinRoom(s("ch-1"));
    QVERIFY(testing::waitUntil([&] { return ann.service->room()->remoteParticipants().size() == 1; }));
    testing::Themed themed;
    VoiceChannelViewDeps deps { .tiles = { themed.theme, nullptr, 0.85 } };
    deps.model = [&ann] { return voiceChannelFor(inputsOf(ann)); };
    VoiceChannelView view(std::move(deps));
    view.resize(1100, 700);
    testing::WindowInput input(&view);
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Refreshes on each poll until the view has the given number of tiles, and returns false if
    // that does not happen in time.
    const auto shown = [&](int tiles) {
        return testing::waitUntil([&] {
            view.refresh();
            return view.shownKeys().size() == tiles;
        });
    };
    // Finds the key of the large tile by its index. `value()` gives an empty key for an index out
    // of range, so a wrong index fails the comparison and does not stop the run.
    const auto large = [&] { return view.shownKeys().value(view.focus()->focusedIndex()); };
    // The tile is used without a null check, so the key must be one that the focus layout shows at
    // that moment.
    const auto paused = [&](const char *key) { return view.focus()->tile(s(key))->model().paused; };

    // Focus Layout without a chosen tile: the first, the user's own camera.
    input.click(view.findChild<ControlButton *>(s("voiceChannel.focusLayout")));
    QVERIFY(view.focusMode());
    QCOMPARE(view.focusedKey(), std::nullopt);
    QCOMPARE(large(), s("u-ann:camera"));

    // Bob's new share stands before his camera, not first: it waits in the
    // strip, paused, until chosen.
    testing::runTask(bob.service->toggleScreenShare({}));
    // Waits for Ann's camera, Bob's camera and Bob's screen before the order is compared.
    QVERIFY(shown(3));
    QCOMPARE(view.shownKeys(), keys({ "u-ann:camera", "u-bob:screen", "u-bob:camera" }));
    QCOMPARE(large(), s("u-ann:camera"));
    QVERIFY(paused("u-bob:screen"));
    // The user's own share comes first, so it is the one shown large.
    testing::runTask(ann.service->toggleScreenShare({}));
    // No tile has been chosen, so the large one follows the first place. Ann's screen now stands
    // there, before her camera, and pushes the camera into the strip.
    QVERIFY(shown(4));
    QCOMPARE(large(), s("u-ann:screen"));
    QVERIFY(!paused("u-ann:screen"));
    QVERIFY(paused("u-bob:screen"));

    // A tap on Bob's thumbnail chooses it: it plays, the own share pauses.
    input.click(view.focus()->tile(s("u-bob:screen")));
    QCOMPARE(view.focusedKey(), s("u-bob:screen"));
    QCOMPARE(large(), s("u-bob:screen"));
    QVERIFY(!paused("u-bob:screen"));
    QVERIFY(paused("u-ann:screen"));
    // Bob stops sharing: the choice goes, the first tile is large again.
    testing::runTask(bob.service->toggleScreenShare({}));
    // Down from four tiles to three: both cameras and Ann's own screen remain.
    QVERIFY(shown(3));
    QCOMPARE(view.focusedKey(), std::nullopt);
    QCOMPARE(large(), s("u-ann:screen"));
}

namespace {

/// Every video track that `rig`'s own participant sends shows one more frame.
void sendFrames(testing::VoiceRig &rig, const QColor &colour)
{
    media::MediaRoom *room = rig.service->room();
    if (!room || !room->localParticipant())
        return;
    for (media::TrackPublication *publication : room->localParticipant()->videoPublications()) {
        if (auto *track = qobject_cast<media::fake::FakeVideoTrack *>(publication->track()))
            track->showColour(colour, QSize(64, 36));
    }
}

} // namespace

void TestVoiceChannel::tilesSurviveTheMediaPathRepeated()
{
    // Mute, deafen, camera on, a 720p share, share off, camera off, then the
    // view narrowed and widened as the member list comes and goes, with both
    // sides sending frames throughout, many times over: tiles come and go
    // while frames, paints and their own events are on the way to them.
    FakeMediaHub hub;
    testing::VoiceRig ann(hub, s("u-ann"));
    testing::VoiceRig bob(hub, s("u-bob"));
    ann.joinRoom(s("ch-1"));
    bob.joinRoom(s("ch-1"));
    QVERIFY(testing::waitUntil([&] { return ann.service->room()->remoteParticipants().size() == 1; }));

    testing::Themed themed;
    VoiceChannelViewDeps deps { .tiles = { themed.theme, nullptr, 0.85 } };
    deps.model = [&ann] { return voiceChannelFor(inputsOf(ann)); };
    // Read from the service on each call, so the control bar changes along with the tiles when
    // mute, camera or sharing is toggled.
    deps.controls = [&ann] {
        VoiceControlInputs in;
        in.state = ann.service->connectionState();
        in.muted = ann.service->isMuted();
        in.deafened = ann.service->isDeafened();
        in.cameraOn = ann.service->isCameraOn();
        in.sharing = ann.service->isScreenSharing();
        return in;
    };
    VoiceChannelView view(std::move(deps));
    view.resize(1100, 700);
    testing::WindowInput input(&view);

    // Sends frames first, then refreshes, then runs the event loop. The refresh can add or remove
    // tiles while frames have just been sent to them, and the queued paints and events are
    // delivered after that.
    const auto step = [&] {
        sendFrames(ann, Qt::red);
        sendFrames(bob, Qt::blue);
        view.refresh();
        QCoreApplication::processEvents();
    };
    // An unset, unreadable or non-positive value gives 10 rounds; a larger number makes the run
    // longer without a rebuild.
    const int rounds = qEnvironmentVariableIntValue("QUENLI_TILE_ROUNDS") > 0
        ? qEnvironmentVariableIntValue("QUENLI_TILE_ROUNDS")
        : 10;
    for (int round = 0; round < rounds; ++round) {
        // Both sides go through the same steps, so tiles of the own user and of a remote one are
        // put under the same load.
        for (testing::VoiceRig *rig : { &ann, &bob }) {
            rig->service->toggleMute();
            rig->service->toggleDeafen();
            step();
            testing::runTask(rig->service->toggleCamera());
            step();
            testing::runTask(rig->service->toggleScreenShare({ s("screen:0"), 30, 720 }));
            step();
            // Confirms that the toggle really started a share, since the same call stops one later
            // in the round.
            QVERIFY(rig->service->isScreenSharing());
        }
        // Two cameras and two screens. Stepping inside the poll keeps frames coming while the last
        // tiles appear.
        QVERIFY(testing::waitUntil([&] {
            step();
            return view.shownKeys().size() == 4;
        }));
        // A tap on a tile switches layouts while its own event is still on the way.
        if (VideoTile *tile = view.grid()->tile(s("u-bob:screen")))
            input.click(tile);
        step();
        // Takes back what the first loop switched on. Since these are toggles, each needs its
        // second call, or the next round would start muted and switch things off where it should
        // switch them on.
        for (testing::VoiceRig *rig : { &ann, &bob }) {
            testing::runTask(rig->service->toggleScreenShare({}));
            step();
            testing::runTask(rig->service->toggleCamera());
            step();
            rig->service->toggleDeafen();
            rig->service->toggleMute();
        }
        // Narrower by 260 pixels and back again, with a step after each so that the tiles are laid
        // out and painted at both widths.
        view.resize(840, 700);
        step();
        view.resize(1100, 700);
        step();
        // The shares are gone and one camera tile per person is left, although both cameras are
        // off.
        QVERIFY(testing::waitUntil([&] {
            step();
            return view.shownKeys().size() == 2;
        }));
        // The click above may have left the view in Focus Layout. Going back to the grid lets the
        // next round tap a grid tile again.
        if (view.focusMode())
            input.click(view.findChild<ControlButton *>(s("voiceChannel.gridLayout")));
    }
}
