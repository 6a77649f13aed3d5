/*
 * Tests calls between friends from end to end: each test signs in real accounts against the
 * backend and joins their clients through one fake media hub. A call lives in the friendship row,
 * whose status moves between Idle, Ringing and Active, and the other client learns of it from the
 * realtime feed. What the acting client has awaited is therefore checked at once, while the other
 * side and the holders are polled with waitUntil. Tests call ready() before any ring, so that both
 * sides are following. Exceptions are caught in each test and reported as its failure.
 */
#include "tst_calls.h"

#include "supabase/realtime_client.h"
#include "support/coro_test.h"
#include "voice_client.h"

#include <QTest>

using namespace quenli;
using namespace quenli::testing;
using media::fake::FakeMediaHub;
using models::CallStatus;
using models::Friendship;

namespace {

// Either friend may have sent the request, so both columns are matched against both ids. For Ann
// and Bob this finds Ann to Bob as well as Bob to Ann, but not a row with Carl, whose id would be
// in one of the columns. single() expects exactly one row, so the two must already be friends.
Friendship friendshipOf(const VoiceAccount &a, const VoiceAccount &b)
{
    const QJsonObject row = runTask(admin()
                                        .from(QStringLiteral("friendships"))
                                        .select()
                                        .in(QStringLiteral("requester_id"), QStringList { a.userId, b.userId })
                                        .in(QStringLiteral("addressee_id"), QStringList { a.userId, b.userId })
                                        .single());
    return Friendship::fromJson(row);
}

/// Two friends with their clients on one media hub, both signed in and
/// following their calls.
struct CallPair {
    // The friendship is made before the clients exist, so they start with it in place. The clients
    // are declared last and so are destroyed first, before the hub and the accounts they were
    // built on.
    CallPair()
        : annAccount(QStringLiteral("ann"))
        , bobAccount(QStringLiteral("bob"))
    {
        befriend(annAccount, bobAccount);
        ann = std::make_unique<VoiceClient>(annAccount, hub);
        bob = std::make_unique<VoiceClient>(bobAccount, hub);
    }
    // Returns a bool rather than using QVERIFY, which would only leave this helper and let the
    // test carry on. Until both services follow the feed, a ring could be placed with nobody
    // listening.
    bool ready()
    {
        if (!ann->waitForUser() || !bob->waitForUser())
            return false;
        // The holders build the call services, which then follow the feed.
        ann->voice.callServiceProvider.get();
        bob->voice.callServiceProvider.get();
        return waitUntil([&] { return ann->calls().isFollowing() && bob->calls().isFollowing(); });
    }
    // With `ring` false Ann still enters the room, but the row goes straight to Active and Bob is
    // not rung.
    void annRingsBob(bool ring = true)
    {
        runTask(ann->calls().joinCall(annAccount.userId, bobAccount.userId, QString(), annAccount.username, ring));
    }
    Friendship row() const { return friendshipOf(annAccount, bobAccount); }
    // Bob's joins pass the two ids the other way round and are checked against this same name, so
    // the name must not depend on who calls.
    QString room() const { return Friendship::roomNameForPair(annAccount.userId, bobAccount.userId); }

    VoiceAccount annAccount;
    VoiceAccount bobAccount;
    FakeMediaHub hub;
    std::unique_ptr<VoiceClient> ann;
    std::unique_ptr<VoiceClient> bob;
};

// Both conditions are needed, since a channel id by itself does not show that the connection is
// up. An empty channel id compares unequal to any room.
bool inRoom(VoiceClient &client, const QString &room)
{
    return client.service().channelId() == room && client.service().isConnected();
}

} // namespace

void TestCalls::aRingReachesTheFriendOnceAndTimesOut()
{
    try {
        CallPair pair;
        QVERIFY(pair.ready());
        pair.annRingsBob();
        const QString id = pair.row().id;
        QVERIFY(inRoom(*pair.ann, pair.room()));
        // The row is written by the time joinCall's task ends, so it is read without waiting.
        QCOMPARE(pair.row().callStatus, CallStatus::Ringing);
        QCOMPARE(pair.row().callCallerId, std::optional(pair.annAccount.userId));
        QVERIFY(pair.ann->calls().isRinging());
        QVERIFY(pair.ann->callKit.calls.contains(QStringLiteral("outgoing ") + id + u' ' + pair.bobAccount.username));

        auto &bob = pair.bob->voice;
        QVERIFY(waitUntil([&] { return bob.incomingCallProvider.read().has_value(); }));
        QCOMPARE(bob.incomingCallProvider.read()->id, id);
        QCOMPARE(bob.incomingCallProvider.read()->callCallerId, std::optional(pair.annAccount.userId));
        QCOMPARE(pair.bob->calls().pendingCalls().size(), 1);
        QVERIFY(waitUntil([&] {
            return pair.bob->callKit.calls.contains(QStringLiteral("incoming ") + id + u' ' + pair.annAccount.username);
        }));
        // Bob sees Ann as being in a call while he is in no room himself: this holder follows the
        // row, not his own connection.
        QVERIFY(waitUntil([&] { return bob.friendsInCallProvider.read().contains(pair.annAccount.userId); }));
        QVERIFY(!pair.bob->service().channelId());

        // Nobody answers: the caller's time-out ends the ringing, not the call.
        QVERIFY(waitUntil([&] { return !pair.ann->voice.callRingingProvider.read(); }));
        // Waited for separately, because the local ringing flag can drop before the row is
        // updated.
        QVERIFY(waitUntil([&] { return pair.row().callStatus == CallStatus::Active; }));
        QCOMPARE(pair.row().callCallerId, std::nullopt);
        QVERIFY(waitUntil([&] { return !bob.incomingCallProvider.read(); }));
        QVERIFY(pair.bob->calls().pendingCalls().isEmpty());
        QVERIFY(pair.bob->callKit.calls.contains(QStringLiteral("end ") + id));
        // The row changed more than once during the call, but Bob's call integration must have
        // been told of it a single time.
        QCOMPARE(pair.bob->callKit.calls.filter(QStringLiteral("incoming ")).size(), 1);
        QVERIFY(inRoom(*pair.ann, pair.room()));
        // Ann stays in the room with Bob as her call's friend, so he could still join her.
        QCOMPARE(pair.ann->voice.activeCallFriendIdProvider.read(), std::optional(pair.bobAccount.userId));
        QVERIFY(pair.ann->errors.isEmpty());
        QVERIFY(pair.bob->errors.isEmpty());
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

void TestCalls::aDeclineLeavesTheCallerAloneUntilRungAgain()
{
    try {
        CallPair pair;
        QVERIFY(pair.ready());
        pair.annRingsBob();
        auto &bob = pair.bob->voice;
        QVERIFY(waitUntil([&] { return bob.incomingCallProvider.read().has_value(); }));
        runTask(pair.bob->calls().dismissNotification(*bob.incomingCallProvider.read()));
        // Declining turns Ringing into Active, not Idle. Idle would mean the call is over, but Ann
        // is still in the room.
        QCOMPARE(pair.row().callStatus, CallStatus::Active);
        QVERIFY(waitUntil([&] { return !pair.ann->voice.callRingingProvider.read(); }));
        QVERIFY(!bob.incomingCallProvider.read());
        QVERIFY(inRoom(*pair.ann, pair.room()));
        QVERIFY(!pair.bob->service().channelId());
        // An Active row counts for both friends, so each sees the other as in a call although Bob
        // never joined.
        QVERIFY(waitUntil([&] {
            return pair.ann->voice.friendsInCallProvider.read().contains(pair.bobAccount.userId)
                && bob.friendsInCallProvider.read().contains(pair.annAccount.userId);
        }));

        // Ringing again reaches the friend again.
        runTask(pair.ann->calls().ringFriend());
        QCOMPARE(pair.row().callStatus, CallStatus::Ringing);
        QVERIFY(pair.ann->calls().isRinging());
        QVERIFY(waitUntil([&] { return bob.incomingCallProvider.read().has_value(); }));
        QVERIFY(pair.ann->errors.isEmpty());
        QVERIFY(pair.bob->errors.isEmpty());
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

void TestCalls::anAcceptPutsBothInOneRoomAndEitherEnds_data()
{
    QTest::addColumn<bool>("callerEnds");
    QTest::newRow("the caller ends") << true;
    QTest::newRow("the callee ends") << false;
}

// Runs once per row: with callerEnds true Ann ends the call and Bob is the one who must follow,
// otherwise the reverse. The outcome has to be the same.
void TestCalls::anAcceptPutsBothInOneRoomAndEitherEnds()
{
    QFETCH(bool, callerEnds);
    try {
        CallPair pair;
        QVERIFY(pair.ready());
        pair.annRingsBob();
        auto &bob = pair.bob->voice;
        QVERIFY(waitUntil([&] { return bob.incomingCallProvider.read().has_value(); }));
        runTask(pair.bob->calls().joinFromNotification(*bob.incomingCallProvider.read(), QString(), QString()));
        QVERIFY(inRoom(*pair.bob, pair.room()));
        QCOMPARE(pair.row().callStatus, CallStatus::Active);
        QVERIFY(waitUntil([&] { return bob.activeCallFriendIdProvider.read() == pair.annAccount.userId; }));
        QVERIFY(waitUntil([&] { return !pair.ann->voice.callRingingProvider.read(); }));
        // The holder waited for above and the service's own flag are separate state, so both are
        // checked.
        QVERIFY(!pair.ann->calls().isRinging());
        // Ann's room lists remote participants only, so a size of 1 means Bob alone; both see each
        // other because their engines share the pair's hub.
        QVERIFY(waitUntil([&] { return pair.ann->service().room()->remoteParticipants().size() == 1; }));
        QCOMPARE(pair.ann->service().room()->remoteParticipants().first()->identity(), pair.bobAccount.userId);

        VoiceClient &ender = callerEnds ? *pair.ann : *pair.bob;
        VoiceClient &other = callerEnds ? *pair.bob : *pair.ann;
        runTask(ender.calls().endCall());
        QCOMPARE(pair.row().callStatus, CallStatus::Idle);
        // The one who ends is out as soon as the task returns. The other side has to learn of the
        // Idle row first, so its leaving is waited for.
        QVERIFY(!ender.service().channelId());
        QVERIFY(waitUntil([&] { return !other.service().channelId(); }));
        QVERIFY(waitUntil([&] {
            return !ender.voice.activeCallFriendIdProvider.read() && !other.voice.activeCallFriendIdProvider.read();
        }));
        QVERIFY(waitUntil([&] {
            return ender.voice.friendsInCallProvider.read().isEmpty()
                && other.voice.friendsInCallProvider.read().isEmpty();
        }));
        QVERIFY(pair.ann->errors.isEmpty());
        QVERIFY(pair.bob->errors.isEmpty());
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

void TestCalls::aCrossedCallIsAcceptedInstead()
{
    try {
        CallPair pair;
        QVERIFY(pair.ready());
        pair.annRingsBob();
        // Bob's client must know of Ann's ring before he calls back, or his call would not be the
        // crossed case meant here.
        QVERIFY(waitUntil([&] { return pair.bob->voice.incomingCallProvider.read().has_value(); }));
        // Bob calls back instead of answering.
        runTask(pair.bob->calls().joinCall(
            pair.bobAccount.userId, pair.annAccount.userId, QString(), pair.bobAccount.username, true));
        QVERIFY(inRoom(*pair.bob, pair.room()));
        // Active rather than Ringing: although `ring` is true, Bob's call joins Ann's instead of
        // ringing her, and no outgoing call is reported.
        QCOMPARE(pair.row().callStatus, CallStatus::Active);
        QVERIFY(pair.bob->callKit.calls.filter(QStringLiteral("outgoing ")).isEmpty());
        QVERIFY(!pair.bob->calls().isRinging());
        QVERIFY(waitUntil([&] { return !pair.ann->voice.callRingingProvider.read(); }));
        QVERIFY(waitUntil([&] { return !pair.bob->voice.incomingCallProvider.read(); }));
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

void TestCalls::aBusyFriendRecordsNoRingAndABusyCallerPlacesNone()
{
    try {
        CallPair pair;
        // Declared after `pair`, like Carl's client below, so both are destroyed while the hub
        // still exists.
        VoiceAccount carlAccount(QStringLiteral("carl"));
        befriend(carlAccount, pair.bobAccount);
        befriend(carlAccount, pair.annAccount);
        VoiceClient carl(carlAccount, pair.hub);
        QVERIFY(pair.ready());
        QVERIFY(carl.waitForUser());
        carl.voice.callServiceProvider.get();
        QVERIFY(waitUntil([&] { return carl.calls().isFollowing(); }));

        pair.annRingsBob(false);
        QCOMPARE(pair.row().callStatus, CallStatus::Active);
        runTask(pair.bob->calls().joinCall(
            pair.bobAccount.userId, pair.annAccount.userId, QString(), pair.bobAccount.username, false));
        QVERIFY(inRoom(*pair.bob, pair.room()));
        // Bob has to count as busy before Carl rings; otherwise Carl's call would rightly be shown
        // to him.
        QVERIFY(waitUntil([&] { return pair.bob->voice.activeCallFriendIdProvider.read() == pair.annAccount.userId; }));

        runTask(carl.calls().joinCall(carlAccount.userId, pair.bobAccount.userId, QString(), carlAccount.username));
        // The caller's side does not know that Bob is busy, so the row does say Ringing. Dropping
        // the ring is up to Bob's client.
        QCOMPARE(friendshipOf(carlAccount, pair.bobAccount).callStatus, CallStatus::Ringing);
        // Shows that Carl's row has reached Bob. Without this wait the checks for no incoming call
        // could pass merely because nothing had arrived yet.
        QVERIFY(waitUntil([&] { return pair.bob->voice.friendsInCallProvider.read().contains(carlAccount.userId); }));
        VoiceClient::settle();
        QVERIFY(pair.bob->calls().pendingCalls().isEmpty());
        QVERIFY(!pair.bob->voice.incomingCallProvider.read());
        QVERIFY(pair.bob->callKit.calls.filter(QStringLiteral("incoming ")).isEmpty());

        // Ann, in her call with Bob, cannot place another.
        runTask(pair.ann->calls().joinCall(
            pair.annAccount.userId, carlAccount.userId, QString(), pair.annAccount.username));
        QCOMPARE(friendshipOf(pair.annAccount, carlAccount).callStatus, CallStatus::Idle);
        QVERIFY(inRoom(*pair.ann, pair.room()));
        runTask(carl.calls().endCall());
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

void TestCalls::aCallerWhoCannotConnectRingsNobody()
{
    try {
        CallPair pair;
        QVERIFY(pair.ready());
        // The failure stays set until cleared, so every connect on Ann's engine fails up to that
        // point.
        pair.ann->engine.fail(QStringLiteral("connect"));
        pair.annRingsBob();
        QVERIFY(!pair.ann->service().channelId());
        // Connecting failed, so the row must not be left ringing for a caller who is in no room.
        QCOMPARE(pair.row().callStatus, CallStatus::Idle);
        QVERIFY(!pair.ann->calls().activeCallId());
        QVERIFY(!pair.ann->calls().isRinging());
        // Holders change later than the service, so a stray update gets time to show before the
        // holder is checked.
        VoiceClient::settle();
        QVERIFY(!pair.ann->voice.activeCallFriendIdProvider.read());

        // Nothing is left to end: the next attempt places the call.
        pair.ann->engine.clearFailure(QStringLiteral("connect"));
        pair.annRingsBob();
        QCOMPARE(pair.row().callStatus, CallStatus::Ringing);
        QVERIFY(waitUntil([&] { return pair.bob->voice.incomingCallProvider.read().has_value(); }));
        runTask(pair.ann->calls().endCall());
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

void TestCalls::aResumeDropsCallsThatStoppedRinging()
{
    try {
        CallPair pair;
        QVERIFY(pair.ready());
        pair.annRingsBob();
        QVERIFY(waitUntil([&] { return pair.bob->voice.incomingCallProvider.read().has_value(); }));
        // Read now to match the "end" line later, which must name the call Bob was shown.
        const QString id = pair.row().id;
        // Bob hears nothing while away; Ann gives up meanwhile.
        pair.bobAccount.client.realtime().removeAllChannels();
        runTask(pair.ann->calls().endCall());
        QCOMPARE(pair.row().callStatus, CallStatus::Idle);
        VoiceClient::settle();
        // Still one pending call although the row is Idle: this proves that Bob missed the change,
        // so the refresh below is what removes it.
        QCOMPARE(pair.bob->calls().pendingCalls().size(), 1);

        runTask(pair.bob->calls().refreshPendingCalls());
        QVERIFY(pair.bob->calls().pendingCalls().isEmpty());
        QVERIFY(waitUntil([&] { return !pair.bob->voice.incomingCallProvider.read(); }));
        QVERIFY(pair.bob->callKit.calls.contains(QStringLiteral("end ") + id));
        QVERIFY(waitUntil([&] { return pair.bob->voice.friendsInCallProvider.read().isEmpty(); }));
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

// Any outcome other than "accept" or "decline" takes the last branch of the test, where Cid ends
// his own call.
void TestCalls::twoRingingCallsAreAnsweredOneAtATime_data()
{
    QTest::addColumn<QString>("outcome");
    QTest::newRow("accepted") << QStringLiteral("accept");
    QTest::newRow("declined") << QStringLiteral("decline");
    QTest::newRow("the caller gave up") << QStringLiteral("drop");
}

void TestCalls::twoRingingCallsAreAnsweredOneAtATime()
{
    // Bob and Cid ring Ann: Cid's call, the newest, is shown. Whatever
    // becomes of it, nothing is shown until Bob's rings again; the call room
    // is never watched for presence rows (it has none).
    QFETCH(QString, outcome);
    try {
        CallPair pair;
        VoiceAccount cidAccount(QStringLiteral("cid"));
        befriend(pair.annAccount, cidAccount);
        VoiceClient cid(cidAccount, pair.hub);
        QVERIFY(pair.ready() && cid.waitForUser());
        cid.voice.callServiceProvider.get();
        QVERIFY(waitUntil([&] { return cid.calls().isFollowing(); }));
        auto &ann = pair.ann->voice;
        runTask(pair.bob->calls().joinCall(
            pair.bobAccount.userId, pair.annAccount.userId, QString(), pair.bobAccount.username));
        // Bob's call must be showing before Cid rings, so that Cid's is certain to be the newer
        // one.
        QVERIFY(waitUntil([&] { return ann.incomingCallProvider.read().has_value(); }));
        runTask(cid.calls().joinCall(cidAccount.userId, pair.annAccount.userId, QString(), cidAccount.username));
        QVERIFY(waitUntil([&] {
            return ann.incomingCallProvider.read()
                && ann.incomingCallProvider.read()->callCallerId == cidAccount.userId;
        }));
        // A copy, because the holder is emptied once the call is answered or dropped, and the id
        // is still needed after that.
        const Friendship cidCall = *ann.incomingCallProvider.read();

        if (outcome == u"accept")
            runTask(pair.ann->calls().joinFromNotification(cidCall, QString(), pair.annAccount.username));
        else if (outcome == u"decline")
            runTask(pair.ann->calls().dismissNotification(cidCall));
        else
            runTask(cid.calls().endCall());
        // (Bob's own ring may lapse meanwhile: his call is then no longer pending either.)
        QVERIFY(waitUntil([&] {
            const QList<Friendship> pending = pair.ann->calls().pendingCalls();
            return std::none_of(
                pending.begin(), pending.end(), [&](const Friendship &call) { return call.id == cidCall.id; });
        }));
        VoiceClient::settle();
        // Read after settling, so Bob's older ring has had time to appear if it were going to be
        // moved up.
        QCOMPARE(ann.incomingCallProvider.read(), std::nullopt);
        const QString callRoom = Friendship::roomNameForPair(pair.annAccount.userId, cidAccount.userId);
        QVERIFY(!ann.voicePresenceObserverProvider.get().observed().contains(callRoom));
        QVERIFY2(pair.ann->errors.isEmpty(), "no request of Ann's failed");

        // After an accept Ann is in Cid's room and therefore busy, so a new ring from Bob would
        // not be shown.
        if (outcome != u"accept") {
            // Bob rings again: his call is the one shown.
            runTask(pair.bob->calls().ringFriend());
            QVERIFY(waitUntil([&] {
                return ann.incomingCallProvider.read()
                    && ann.incomingCallProvider.read()->callCallerId == pair.bobAccount.userId;
            }));
        }
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

void TestCalls::aDisposedServiceLeavesTheHoldersAlone()
{
    // Signed out with a call still ringing here: the holders are cleared and
    // the old service, going, shows nothing again, so no card is left to
    // decline the call on its own later.
    try {
        CallPair pair;
        QVERIFY(pair.ready());
        pair.annRingsBob();
        auto &bob = pair.bob->voice;
        QVERIFY(waitUntil([&] { return bob.incomingCallProvider.read().has_value(); }));
        bob.incomingCallProvider.set(std::nullopt);
        // Replaces the call service while its call is still pending, as happens when the user
        // changes. Settling afterwards gives the old one time to write to the holder, which it
        // must not do.
        bob.callServiceProvider.rebuild();
        VoiceClient::settle();
        QCOMPARE(bob.incomingCallProvider.read(), std::nullopt);
        QVERIFY(pair.bob->calls().pendingCalls().isEmpty());
        // Going away neither declines nor ends the call: Ann's ring is untouched.
        QCOMPARE(pair.row().callStatus, CallStatus::Ringing);
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}
