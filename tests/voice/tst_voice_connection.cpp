/*
 * Checks the life of a voice connection: joining, leaving, switching rooms and every way a join
 * can fail or be overtaken. Most tests drive the service through a `VoiceRig`, which records state
 * changes as short texts in one list, so their exact order can be compared. The rig also records
 * sounds, presence and call kit entries, and its transport and engine can hold or fail a step. The
 * tests that hold the transport interleave a second request with a join that is still waiting for
 * its token.
 */
#include "tst_voice_connection.h"

#include "core/error_zone.h"
#include "support/coro_test.h"
#include "voice_rig.h"

#include <QElapsedTimer>
#include <QTest>

using namespace quenli;
using namespace quenli::testing;
using media::fake::FakeMediaHub;
using providers::VoiceConnectionState;

namespace {
const QString kStage = QStringLiteral("22222222-2222-4222-8222-222222222222");
const QString kToken = QStringLiteral("functions/v1/livekit-token");

// The events of a successful join after its `channel:` entry, which is left out because it carries
// the room's id. The first `connected:0` comes from the start of connecting.
const QStringList kJoined { QStringLiteral("connected:0"), QStringLiteral("state:connecting"),
    QStringLiteral("connected:1"), QStringLiteral("state:connected") };
// The events of leaving a joined room, in order. The state comes last, so a listener that sees
// `disconnected` finds the channel, the mute and the camera already reset.
const QStringList kLeft { QStringLiteral("talking:0"), QStringLiteral("channel:none"), QStringLiteral("connected:0"),
    QStringLiteral("mute:0"), QStringLiteral("deafen:0"), QStringLiteral("camera:0"), QStringLiteral("share:0"),
    QStringLiteral("state:disconnected") };
/// Timers may fire up to 5 % early.
qint64 atLeast(std::chrono::milliseconds interval)
{
    // Allows 10 %, twice the early firing, because the elapsed time is also cut to whole
    // milliseconds. It multiplies first to keep precision: 50 ms gives 45, while 9 / 10 alone
    // would be 0.
    return interval.count() * 9 / 10;
}
} // namespace

void TestVoiceConnection::joinThenLeaveInOrder()
{
    FakeMediaHub hub;
    VoiceRig rig(hub);
    rig.joinRoom(kLounge, { QStringLiteral("Lounge"), false });
    // Compares the whole list, so an extra or repeated event fails the test as much as a missing
    // one.
    QCOMPARE(rig.events, QStringList { QStringLiteral("channel:") + kLounge } + kJoined);
    QCOMPARE(rig.service->connectionState(), VoiceConnectionState::Connected);
    QCOMPARE(rig.sounds.played, QStringList { QStringLiteral("join") });
    QCOMPARE(rig.callKit.calls, QStringList { QStringLiteral("outgoing ") + kLounge + QStringLiteral(" Lounge") });
    QCOMPARE(rig.tracked.size(), 1);
    QCOMPARE(rig.tracked.first().value(u"user_id").toString(), rig.userId);
    QCOMPARE(rig.tracked.first().value(u"username").toString(), QStringLiteral("Ann"));
    QCOMPARE(rig.tracked.first().value(u"avatar_path").toString(), QStringLiteral("avatars/me.png"));
    QVERIFY(!rig.service->isMuted());
    QVERIFY(rig.room()->isConnected());
    // The microphone is asked for in the connect itself, not switched on afterwards.
    QCOMPARE(
        rig.engine.operations(QStringLiteral("room.connect")).first().args.value(QStringLiteral("microphone")).toBool(),
        true);

    // The event list grows through the whole test, so the count before a step marks where that
    // step's events begin.
    const qsizetype before = rig.events.size();
    rig.leaveRoom();
    QCOMPARE(rig.eventsSince(before), kLeft);
    QCOMPARE(rig.sounds.played, QStringList({ QStringLiteral("join"), QStringLiteral("leave") }));
    QCOMPARE(rig.untracked, QStringList { kLounge });
    QVERIFY(rig.callKit.calls.contains(QStringLiteral("end ") + kLounge));
    QCOMPARE(rig.engine.operations(QStringLiteral("room.disconnect")).size(), 1);
    QVERIFY(!rig.service->room());
    QVERIFY(!rig.service->channelId());
    QVERIFY(rig.errors.isEmpty());
}

void TestVoiceConnection::refusedTokenEndsDisconnected_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // The body is a good token, so this row shows that the status alone is enough to refuse it:
    // only 200 will do.
    QTest::newRow("status 201") << 201 << tokenReply(QStringLiteral("u-ann"), kLounge);
    // A token of the wrong type is treated as a missing one and not turned into text.
    QTest::newRow("numeric token") << 200 << QByteArray(R"({"token":5})");
    QTest::newRow("no object") << 200 << QByteArray(R"(["token"])");
    QTest::newRow("refused") << 403 << QByteArray(R"({"error":"Forbidden"})");
}

void TestVoiceConnection::refusedTokenEndsDisconnected()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    FakeMediaHub hub;
    VoiceRig rig(hub);
    rig.transport.on("POST", kToken, status, body);
    // The join completes without throwing; its failure shows only in the events.
    runTask(rig.service->join(kLounge, rig.userId, {}, QStringLiteral("Ann")));
    VoiceRig::settle();
    // Shorter than `kLeft`: talking, mute and deafen are not reset, since no room was ever
    // entered. The channel is set before the token is asked for, so it has to be taken back.
    QCOMPARE(rig.events,
        QStringList({ QStringLiteral("channel:") + kLounge, QStringLiteral("connected:0"),
            QStringLiteral("state:connecting"), QStringLiteral("channel:none"), QStringLiteral("connected:0"),
            QStringLiteral("camera:0"), QStringLiteral("share:0"), QStringLiteral("state:disconnected") }));
    QVERIFY(rig.sounds.played.isEmpty());
    QVERIFY(rig.tracked.isEmpty());
    QVERIFY(rig.engine.rooms().isEmpty());
    QVERIFY(!rig.service->channelId());
}

void TestVoiceConnection::failedConnectEndsDisconnected()
{
    // The engine the application links until media lands fails every connect the same way.
    FakeMediaHub hub;
    // Unlike a refused token, this failure comes after the room is made, so the service has a room
    // to drop.
    VoiceRig rig(hub);
    rig.engine.fail(QStringLiteral("connect"), QStringLiteral("disconnected"));
    rig.joinRoom(kLounge);
    QCOMPARE(rig.events.last(), QStringLiteral("state:disconnected"));
    QVERIFY(!rig.events.contains(QStringLiteral("connected:1")));
    QVERIFY(rig.sounds.played.isEmpty());
    QVERIFY(rig.tracked.isEmpty());
    // A room that never connected is dropped without a disconnect, and without a leave sound or
    // presence.
    QCOMPARE(rig.engine.operations(QStringLiteral("room.disconnect")).size(), 0);
    QVERIFY(!rig.service->room());
}

void TestVoiceConnection::joiningAnotherRoomLeavesFirst()
{
    FakeMediaHub hub;
    VoiceRig rig(hub);
    rig.joinRoom(kLounge);
    const qsizetype before = rig.events.size();
    QElapsedTimer clock;
    clock.start();
    rig.joinRoom(kStage);
    // The new join waits for the pause after leaving, so it cannot finish sooner.
    QVERIFY(clock.elapsed() >= atLeast(VoiceRig::scaledTimings().leavePause));
    // The whole leave must come before the first event of the new room; a mixture of the two would
    // leave listeners with the wrong channel.
    QCOMPARE(rig.eventsSince(before), kLeft + QStringList { QStringLiteral("channel:") + kStage } + kJoined);
    QCOMPARE(
        rig.sounds.played, QStringList({ QStringLiteral("join"), QStringLiteral("leave"), QStringLiteral("join") }));
    QCOMPARE(rig.untracked, QStringList { kLounge });
    QCOMPARE(rig.room()->name(), kStage);
    // The first room is gone from the engine, so no one stays in two rooms at once.
    QCOMPARE(rig.engine.rooms().size(), 1);
}

void TestVoiceConnection::aJoinOvertakenByALaterJoinInstallsNothing()
{
    FakeMediaHub hub;
    VoiceRig rig(hub);
    // Holding the replies keeps the first join waiting for its token while the second one starts.
    rig.transport.hold();
    rig.transport.on("POST", kToken, 200, tokenReply(rig.userId, kLounge));
    rig.transport.on("POST", kToken, 200, tokenReply(rig.userId, kStage));
    bool firstDone = false;
    bool secondDone = false;
    // The task is moved into the coroutine's own parameter, so it lives until the wait is over.
    // The flag shows that a join returned, even one that was overtaken.
    auto run = [](QCoro::Task<> task, bool *done) -> QCoro::Task<> {
        co_await std::move(task);
        *done = true;
    };
    core::detach(rig.zone, run(rig.service->join(kLounge, rig.userId, {}, {}), &firstDone));
    core::detach(rig.zone, run(rig.service->join(kStage, rig.userId, {}, {}), &secondDone));
    QVERIFY(waitUntil([&] { return rig.transport.inFlight() == 2; }));
    rig.transport.release();
    QVERIFY(waitUntil([&] { return firstDone && secondDone; }));
    VoiceRig::settle();
    QCOMPARE(rig.service->channelId(), std::optional(kStage));
    // Counts the rooms ever asked for, not only those left: the overtaken join got a token but
    // stopped before it made a room.
    QCOMPARE(rig.engine.roomOptions().size(), 1);
    QCOMPARE(rig.engine.rooms().size(), 1);
    QCOMPARE(rig.room()->name(), kStage);
    QCOMPARE(rig.service->connectionState(), VoiceConnectionState::Connected);
}

void TestVoiceConnection::aLeaveDuringTheTokenRequestEndsTheJoin()
{
    FakeMediaHub hub;
    VoiceRig rig(hub);
    rig.transport.hold();
    rig.transport.on("POST", kToken, 200, tokenReply(rig.userId, kLounge));
    core::detach(rig.zone, rig.service->join(kLounge, rig.userId, {}, {}));
    QVERIFY(waitUntil([&] { return rig.transport.inFlight() == 1; }));
    // Runs to its end while the token request is still held, so the reply below reaches a join
    // that has already been called off.
    runTask(rig.service->leave());
    rig.transport.release();
    QVERIFY(waitUntil([&] { return rig.transport.inFlight() == 0; }));
    VoiceRig::settle();
    // The late token must not bring back the room that the user has left.
    QVERIFY(rig.engine.rooms().isEmpty());
    QVERIFY(!rig.service->channelId());
    QCOMPARE(rig.events.last(), QStringLiteral("state:disconnected"));
}

void TestVoiceConnection::hungDisconnectIsGivenUp()
{
    FakeMediaHub hub;
    VoiceRig rig(hub);
    rig.joinRoom(kLounge);
    // Never released in this test, so only the time limit can end the leave.
    rig.engine.hold(QStringLiteral("disconnect"));
    const qsizetype before = rig.events.size();
    QElapsedTimer clock;
    clock.start();
    rig.leaveRoom();
    QVERIFY(clock.elapsed() >= atLeast(VoiceRig::scaledTimings().disconnectLimit));
    // Giving up on the disconnect changes nothing for listeners: they get the same events in the
    // same order as after a normal leave.
    QCOMPARE(rig.eventsSince(before), kLeft);
    QVERIFY(!rig.service->room());
}

void TestVoiceConnection::serverEndingTheRoomRunsTheLeave()
{
    FakeMediaHub hub;
    VoiceRig rig(hub);
    rig.joinRoom(kLounge);
    const qsizetype before = rig.events.size();
    rig.room()->simulateDisconnected();
    // No task stands for a leave that the server started, so the test waits for the expected
    // number of events and then compares them.
    QVERIFY(waitUntil([&] { return rig.events.size() >= before + kLeft.size(); }));
    QCOMPARE(rig.eventsSince(before), kLeft);
    QCOMPARE(rig.sounds.played.last(), QStringLiteral("leave"));
    QCOMPARE(rig.untracked, QStringList { kLounge });
}

void TestVoiceConnection::reconnectingAndBack()
{
    FakeMediaHub hub;
    VoiceRig rig(hub);
    rig.joinRoom(kLounge);
    const qsizetype before = rig.events.size();
    rig.room()->simulateReconnecting();
    rig.room()->simulateReconnected();
    VoiceRig::settle();
    // Nothing else may change: a short loss of the connection must not reset the channel, the mute
    // or the camera, or count as leaving.
    QCOMPARE(rig.eventsSince(before),
        QStringList({ QStringLiteral("state:reconnecting"), QStringLiteral("state:connected") }));
}

void TestVoiceConnection::callRoomsWriteNoPresence()
{
    FakeMediaHub hub;
    VoiceRig rig(hub);
    // The service tells a call room from a channel by its name alone here; no other argument says
    // so.
    const QString call = QStringLiteral("dm-a-b");
    rig.joinRoom(call);
    QVERIFY(rig.service->isCallRoom());
    QCOMPARE(rig.service->connectionState(), VoiceConnectionState::Connected);
    QVERIFY(rig.tracked.isEmpty());
    // The call service makes its own call kit entries under the friendship's id, so one from the
    // voice service would show the same call twice.
    QVERIFY(rig.callKit.calls.isEmpty());
    // Resending presence and toggling mute are tried as well, because they run while connected and
    // must also write nothing.
    runTask(rig.service->retrackPresence());
    rig.service->toggleMute();
    rig.leaveRoom();
    QVERIFY(rig.tracked.isEmpty());
    QVERIFY(rig.untracked.isEmpty());
    QVERIFY(rig.callKit.calls.isEmpty());
    // Sounds are the part that calls and channels share.
    QCOMPARE(rig.sounds.played, QStringList({ QStringLiteral("join"), QStringLiteral("leave") }));
}

void TestVoiceConnection::roomOptionsFollowThePreferences()
{
    FakeMediaHub hub;
    VoiceRig rig(hub);
    // Set before the join, because the options are put together when the room is made.
    rig.preferences->setString(QStringLiteral("quenli-mic-device"), QStringLiteral("mic-2"));
    rig.preferences->setString(QStringLiteral("quenli-speaker-device"), QStringLiteral("out-3"));
    rig.preferences->setString(QStringLiteral("quenli-camera-device"), QStringLiteral("cam-1"));
    rig.preferences->setBool(QStringLiteral("quenli-echo-cancel"), false);
    rig.preferences->setBool(QStringLiteral("quenli-typing-detect"), false);
    rig.joinRoom(kLounge);
    const media::RoomOptions options = rig.engine.roomOptions().first();
    QCOMPARE(options.audioCapture.deviceId, std::optional(QStringLiteral("mic-2")));
    QCOMPARE(options.audioOutputDeviceId, std::optional(QStringLiteral("out-3")));
    QCOMPARE(options.cameraCapture.deviceId, std::optional(QStringLiteral("cam-1")));
    // Two switches are turned off and the three checked below are not set, which shows both that a
    // stored choice is used and that an unset one means on.
    QVERIFY(!options.audioCapture.echoCancellation);
    QVERIFY(!options.audioCapture.typingNoiseDetection);
    QVERIFY(options.audioCapture.noiseSuppression && options.audioCapture.autoGainControl
        && options.audioCapture.highPassFilter);
    // None of the values from here on has a preference set in this test, so they are the service's
    // defaults.
    QCOMPARE(options.cameraCapture.width, 1280);
    QCOMPARE(options.cameraCapture.maxBitrate, 1'700'000);
    QCOMPARE(options.screenShareCapture.fps, 15);
    QCOMPARE(options.screenShareCapture.presetBitrate, 2'500'000);
    QCOMPARE(options.videoPublish.codec, QStringLiteral("vp8"));
    QCOMPARE(options.audioPublish.bitrate, 48'000);
    QVERIFY(options.audioPublish.dtx && options.audioPublish.red && !options.audioPublish.preConnectBuffer);
    QVERIFY(options.adaptiveStream && options.dynacast);
}

void TestVoiceConnection::presenceResendOnlyWhenConnectedInAChannel()
{
    FakeMediaHub hub;
    VoiceRig rig(hub);
    // Tried in three states: without a room, while connecting and when connected. Only the last
    // may write.
    runTask(rig.service->retrackPresence());
    QVERIFY(rig.tracked.isEmpty());
    rig.transport.hold();
    rig.transport.on("POST", kToken, 200, tokenReply(rig.userId, kLounge));
    core::detach(rig.zone, rig.service->join(kLounge, rig.userId, {}, {}));
    // The channel is already set at this point, so having a channel is not enough to send
    // presence.
    runTask(rig.service->retrackPresence());
    QVERIFY(rig.tracked.isEmpty());
    rig.transport.release();
    QVERIFY(waitUntil([&] { return rig.service->isConnected(); }));
    // This entry was sent by the join itself; the resend below adds the second.
    QCOMPARE(rig.tracked.size(), 1);
    runTask(rig.service->retrackPresence());
    QCOMPARE(rig.tracked.size(), 2);
}

void TestVoiceConnection::warmUpOnce()
{
    FakeMediaHub hub;
    VoiceRig rig(hub);
    runTask(rig.service->prepareConnection());
    // The second call must complete without reaching the engine again, so the service remembers
    // that it has warmed up.
    runTask(rig.service->prepareConnection());
    const auto warmUps = rig.engine.operations(QStringLiteral("engine.prepareConnection"));
    QCOMPARE(warmUps.size(), 1);
    QCOMPARE(warmUps.first().args.value(QStringLiteral("url")).toString(), QStringLiteral("https://media.test"));
}

void TestVoiceConnection::leaveWithoutRoomDoesNothing()
{
    FakeMediaHub hub;
    VoiceRig rig(hub);
    // A leave with nothing to leave sends no reset events and plays no sound, so callers need not
    // check first.
    rig.leaveRoom();
    QVERIFY(rig.events.isEmpty());
    QVERIFY(rig.sounds.played.isEmpty());
}
