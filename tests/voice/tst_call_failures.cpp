/*
 * Checks what remains of a direct call when the backend refuses a write to the friendship row.
 * Each test places a call from Ann to Bob through `CallRig`, then looks at the call service, the
 * state cells, the voice service and the recorded call kit entries. The refusals come at three
 * moments: when ringing starts, when the call is ended, and when the ringing runs out.
 */
#include "tst_call_failures.h"

#include "providers/call_service.h"
#include "support/coro_test.h"
#include "voice_rig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace quenli;
using namespace quenli::testing;
using models::Friendship;

namespace {

const QString kAnn = QStringLiteral("u-ann");
const QString kBob = QStringLiteral("u-bob");

/// The call service of Ann's rig, its holders, and the scripted backend of one friendship with Bob.
struct CallRig {
    // Members are built in the order of their declaration, not of this list. The hub comes before
    // the voice rig that uses it, and the rig and the cells before the call service built from
    // them.
    CallRig()
        : voice(hub, kAnn)
        , calls({ voice.client, voice.zone, *voice.service, voice.callKit,
              { incoming, activeFriend, friendsInCall, ringing }, std::chrono::milliseconds(40) })
    {
    }

    /// Scripts the friendship, the token and the friend's name, then calls Bob.
    void call(int ringWriteStatus)
    {
        // The row is idle and accepted, with Ann as requester, so nothing but the scripted write
        // status stands in the way of the call.
        const QJsonObject row { { QStringLiteral("id"), QStringLiteral("fr-1") },
            { QStringLiteral("requester_id"), kAnn }, { QStringLiteral("addressee_id"), kBob },
            { QStringLiteral("status"), QStringLiteral("accepted") },
            { QStringLiteral("call_status"), QStringLiteral("idle") },
            { QStringLiteral("created_at"), QStringLiteral("2026-01-01T00:00:00Z") } };
        voice.transport.on("GET", QStringLiteral("friendships"), 200, QJsonDocument(row).toJson());
        voice.transport.on("POST", QStringLiteral("functions/v1/livekit-token"), 200,
            tokenReply(kAnn, Friendship::roomNameForPair(kAnn, kBob)));
        voice.transport.on("GET", QStringLiteral("users"), 200, R"({"display_name":"Bob","username":"bob"})");
        // This is the write that starts the ringing. Any status but 200 gets an error body, as a
        // failing backend would send.
        voice.transport.on("PATCH", QStringLiteral("friendships?id=eq.fr-1"), ringWriteStatus,
            ringWriteStatus == 200 ? QByteArray("[]") : QByteArray(R"({"message":"down"})"));
        try {
            runTask(calls.joinCall(kAnn, kBob, QString(), QStringLiteral("Ann")));
        } catch (const std::exception &) {
            // The exception is only noted, so a test can still examine the state that the failed
            // call left behind.
            failed = true;
        }
        VoiceRig::settle();
    }

    media::fake::FakeMediaHub hub;
    VoiceRig voice;
    state::Cell<std::optional<models::Friendship>> incoming;
    state::Cell<std::optional<QString>> activeFriend;
    state::Cell<QSet<QString>> friendsInCall;
    state::Cell<bool> ringing;
    providers::CallService calls;
    bool failed = false;
};

} // namespace

void TestCallFailures::aFailedRingWriteKeepsTheCallWithoutRinging()
{
    CallRig rig;
    rig.call(503);
    // The caller learns of the failure although the room was joined: the checks below find the
    // call active and the voice service connected, with only the ringing off.
    QVERIFY(rig.failed);
    QCOMPARE(rig.calls.activeCallId(), std::optional(QStringLiteral("fr-1")));
    QCOMPARE(rig.activeFriend.read(), std::optional(kBob));
    QVERIFY(rig.voice.service->isConnected());
    QVERIFY(!rig.calls.isRinging());
    QVERIFY(!rig.ringing.read());
    // The name comes from the scripted `users` reply, while the id is the friendship's and not the
    // room's.
    QVERIFY(rig.voice.callKit.calls.contains(QStringLiteral("outgoing fr-1 Bob")));
}

void TestCallFailures::aFailedEndStillLeavesTheRoomThenFails()
{
    CallRig rig;
    rig.call(200);
    QVERIFY(!rig.failed);
    QVERIFY(rig.calls.isRinging());
    // Scripted only after the call went through, so the ring write got its 200 and the write that
    // ends the call meets the 503.
    rig.voice.transport.on("PATCH", QStringLiteral("friendships?id=eq.fr-1"), 503, R"({"message":"down"})");
    bool failed = false;
    try {
        runTask(rig.calls.endCall());
    } catch (const std::exception &) {
        failed = true;
    }
    // The error still reaches the caller, but only the backend write is lost: the room, the active
    // call, the friend and the ringing are all cleared locally.
    QVERIFY(failed);
    QVERIFY(!rig.voice.service->channelId());
    QVERIFY(!rig.calls.activeCallId());
    QVERIFY(!rig.activeFriend.read());
    QVERIFY(!rig.calls.isRinging());
    QVERIFY(rig.voice.callKit.calls.contains(QStringLiteral("end fr-1")));
}

void TestCallFailures::aFailedTimeOutWriteIsIgnored()
{
    CallRig rig;
    rig.call(200);
    QVERIFY(rig.calls.isRinging());
    rig.voice.transport.on("PATCH", QStringLiteral("friendships?id=eq.fr-1"), 503, R"({"message":"down"})");
    // Nothing here ends the ringing, the service must do so by itself. Waiting for no requests in
    // flight as well makes sure the 503 has arrived before the errors are checked.
    QVERIFY(waitUntil([&] { return !rig.calls.isRinging() && rig.voice.transport.inFlight() == 0; }));
    VoiceRig::settle();
    QVERIFY(rig.voice.errors.isEmpty());
    // The caller stays in the call, alone.
    QCOMPARE(rig.calls.activeCallId(), std::optional(QStringLiteral("fr-1")));
    QVERIFY(rig.voice.service->isConnected());
}
