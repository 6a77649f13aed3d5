/*
 * Breaks joins in different ways and checks that the client restores them without another
 * subscribe call. Each test causes the fault on the fake server, waits for the owner's log to
 * report it where the order matters, and then waits for the recovery. In the log, subscribed(true)
 * marks a rejoin and subscribed(false) a first join that succeeded late. The server's connection
 * count shows whether recovery took a new socket or reused the open one.
 */
#include "tst_realtime_recovery.h"

#include "realtime_fixture.h"

using namespace quenli;
using namespace quenli::supabase;
using namespace std::chrono_literals;
using quenli::testing::RealtimeFixture;
using quenli::testing::StatusLog;
using quenli::testing::waitUntil;

namespace {

const QJsonObject kRow { { QStringLiteral("id"), QStringLiteral("m1") } };

} // namespace

void TestRealtimeRecovery::droppedSocketRejoinsEveryChannel()
{
    RealtimeFixture f;
    StatusLog messagesLog, usersLog;
    int changes = 0;
    RealtimeChannel *messages = f.client->channel(QStringLiteral("messages-c1"));
    messages->onPostgresChanges(
        ChangeEvent::Insert, QStringLiteral("messages"), std::nullopt, [&](const ChangePayload &) { ++changes; });
    QVERIFY(f.joined(messages, messagesLog));
    QVERIFY(f.joined(f.client->channel(QStringLiteral("users-realtime")), usersLog));
    // The first token is confirmed on the live socket, so token-2 found later can only come from
    // the second call.
    f.client->setAccessToken(QStringLiteral("token-1"));
    QVERIFY(waitUntil([&] { return f.server.tokenOf(QStringLiteral("messages-c1")) == QStringLiteral("token-1"); }));

    f.server.dropConnections();
    // The loss has to be noticed before the token changes, or token-2 could still go out over the
    // old socket.
    QVERIFY(waitUntil([&] { return messagesLog.count(ChannelStatus::ChannelError) == 1; }));
    // The token changes while the socket is down: the rejoin carries the new one.
    f.client->setAccessToken(QStringLiteral("token-2"));
    QVERIFY(waitUntil([&] { return messagesLog.subscribed(true) && usersLog.subscribed(true); }));
    QCOMPARE(f.server.connectionCount(), 2);
    QCOMPARE(f.server.joinsOf(QStringLiteral("messages-c1")).last().accessToken, QStringLiteral("token-2"));
    QCOMPARE(f.server.joinsOf(QStringLiteral("users-realtime")).last().accessToken, QStringLiteral("token-2"));
    // One dropped socket is reported once to each channel that used it.
    QCOMPARE(usersLog.count(ChannelStatus::ChannelError), 1);

    // The binding is not registered again; delivery shows that the rejoin restored it.
    f.server.pushChange(QStringLiteral("messages"), QStringLiteral("INSERT"), kRow);
    QVERIFY(waitUntil([&] { return changes == 1; }));
}

void TestRealtimeRecovery::reconnectsOnceTheServerIsBack()
{
    RealtimeFixture f;
    StatusLog log;
    QVERIFY(f.joined(f.client->channel(QStringLiteral("a")), log));
    // Listening stops before the drop, as otherwise a quick reconnect could slip in between.
    f.server.stopListening();
    f.server.dropConnections();
    QVERIFY(waitUntil([&] { return log.count(ChannelStatus::ChannelError) == 1; }));
    QTest::qWait(100); // several refused attempts
    QVERIFY(!f.client->isConnected());
    QVERIFY(f.server.listen());
    QVERIFY(waitUntil([&] { return log.subscribed(true); }));
    // Refused attempts are not counted: one connection from before the outage and one after it.
    QCOMPARE(f.server.connectionCount(), 2);
    QCOMPARE(log.count(ChannelStatus::ChannelError), 1); // one loss reported, not one per attempt
}

void TestRealtimeRecovery::deadSocketDetectedByHeartbeat()
{
    core::Timings timings = testing::fastRealtimeTimings();
    // With a heartbeat each 100 ms, the three awaited below take about 0.3 s.
    timings.realtimeHeartbeat = 100ms;
    RealtimeFixture f(timings);
    StatusLog log;
    QVERIFY(f.joined(f.client->channel(QStringLiteral("a")), log));
    QVERIFY(waitUntil([&] { return f.server.receivedOf(QStringLiteral("heartbeat")).size() >= 3; }));
    const auto heartbeat = f.server.receivedOf(QStringLiteral("heartbeat")).first();
    // Heartbeats belong to the socket, not to a channel, so they use a topic of their own; the ref
    // lets a reply be matched to its heartbeat.
    QCOMPARE(heartbeat.topic, QStringLiteral("phoenix"));
    QVERIFY(!heartbeat.ref.isEmpty());
    QCOMPARE(f.server.connectionCount(), 1); // answered heartbeats keep the socket

    // The socket stays open and only the replies stop, so the client has nothing but the missing
    // answer to detect the loss by.
    f.server.setAnswerHeartbeats(false);
    QVERIFY(waitUntil([&] { return log.count(ChannelStatus::ChannelError) == 1; }));
    // Switched back on before the rejoin is awaited, or the new socket would be given up in the
    // same way.
    f.server.setAnswerHeartbeats(true);
    QVERIFY(waitUntil([&] { return log.subscribed(true); }));
    QCOMPARE(f.server.connectionCount(), 2);
}

void TestRealtimeRecovery::serverSideCloseRejoins()
{
    RealtimeFixture f;
    StatusLog log;
    QVERIFY(f.joined(f.client->channel(QStringLiteral("a")), log));
    // Only the channel ends while the socket stays up, so the rejoin uses the same connection and
    // the count remains 1.
    f.server.closeChannel(QStringLiteral("a"));
    QVERIFY(waitUntil([&] { return log.subscribed(true); }));
    QCOMPARE(log.count(ChannelStatus::ChannelError), 1);
    QCOMPARE(f.server.joinsOf(QStringLiteral("a")).size(), 2);
    QCOMPARE(f.server.connectionCount(), 1);

    // An error event on the topic leads to a rejoin just as a close does, making this the third
    // join.
    f.server.pushToChannel(QStringLiteral("a"), QStringLiteral("phx_error"), {});
    QVERIFY(waitUntil([&] { return f.server.joinsOf(QStringLiteral("a")).size() == 3; }));
}

void TestRealtimeRecovery::refusedJoinRetriedWithBackoff()
{
    RealtimeFixture f;
    int refusals = 2;
    f.server.setJoinCheck([&](const testing::FakeRealtimeServer::Join &) {
        // A non-empty text refuses the join and an empty one accepts it. The counter is read
        // before it drops: 2 and 1 refuse, 0 accepts, so the third join succeeds.
        return refusals-- > 0 ? QStringLiteral("InvalidJWTToken: Token has expired 3 seconds ago") : QString();
    });
    StatusLog log;
    f.client->channel(QStringLiteral("a"))->subscribe(log.recorder());
    // No join had succeeded before, so this one is reported as a first join despite the two
    // errors.
    QVERIFY(waitUntil([&] { return log.subscribed(false); }));
    QCOMPARE(log.count(ChannelStatus::ChannelError), 2);
    QCOMPARE(log.events.first().error, QStringLiteral("InvalidJWTToken: Token has expired 3 seconds ago"));
    QCOMPARE(f.server.joinsOf(QStringLiteral("a")).size(), 3);
    QVERIFY(f.failures.isEmpty()); // a refused join is the owner's news, not an unhandled error
}

void TestRealtimeRecovery::joinTimeoutRetried()
{
    core::Timings timings = testing::fastRealtimeTimings();
    timings.realtimePushTimeout = 50ms;
    RealtimeFixture f(timings);
    // The server stays silent instead of refusing, so only the 50 ms timeout can end the attempt.
    f.server.setAnswerJoins(false);
    StatusLog log;
    f.client->channel(QStringLiteral("a"))->subscribe(log.recorder());
    // At least one, because further retries may time out before this is checked.
    QVERIFY(waitUntil([&] { return log.count(ChannelStatus::TimedOut) >= 1; }));
    // The timed-out join is left so that a late join cannot linger.
    QVERIFY(waitUntil([&] { return !f.server.receivedOf(QStringLiteral("phx_leave")).isEmpty(); }));
    f.server.setAnswerJoins(true);
    QVERIFY(waitUntil([&] { return log.subscribed(false); }));
    // The leave sent for a timed-out join must not have ended the one that succeeded.
    QVERIFY(f.server.isJoined(QStringLiteral("a")));
}
