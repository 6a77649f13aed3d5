/*
 * Checks which access token the real-time server sees as the session changes. The first test
 * drives a whole client, with a fake HTTP transport answering the auth calls, so tokens travel
 * from the session to the socket. The others mostly set tokens on the real-time client directly,
 * to reach repeated tokens, a change during a join, a refused join and a refused token. The fake
 * server's record keeps tokens carried by a join (joinsOf) apart from those sent afterwards
 * (accessTokensOf).
 */
#include "tst_realtime_auth.h"

#include "realtime_fixture.h"
#include "supabase/auth_client.h"
#include "supabase/secret_store.h"
#include "supabase/supabase_client.h"
#include "support/fake_transport.h"

#include <QJsonDocument>

using namespace quenli;
using namespace quenli::supabase;
using quenli::testing::RealtimeFixture;
using quenli::testing::runTask;
using quenli::testing::StatusLog;
using quenli::testing::waitUntil;

namespace {

// 2026-01-01T00:00:00Z
constexpr qint64 kStartSeconds = 1767225600;

// Serves both as the body of an auth answer and as the stored session. It expires 3600 seconds
// after kStartSeconds, where the manual clock is set, so the session is still valid.
QByteArray tokenAnswer(const QString &access, const QString &refresh)
{
    return QJsonDocument(
        QJsonObject { { QStringLiteral("access_token"), access }, { QStringLiteral("refresh_token"), refresh },
            { QStringLiteral("token_type"), QStringLiteral("bearer") }, { QStringLiteral("expires_in"), 3600 },
            { QStringLiteral("expires_at"), kStartSeconds + 3600 },
            { QStringLiteral("user"), QJsonObject { { QStringLiteral("id"), QStringLiteral("u-1") } } } })
        .toJson(QJsonDocument::Compact);
}

} // namespace

// One channel sees four tokens in turn: access-1 from the stored session, the anonymous key after
// sign-out, access-2 from the password sign-in and access-3 from the refresh.
void TestRealtimeAuth::tokenFollowsTheSession()
{
    testing::FakeRealtimeServer server;
    QVERIFY(server.listen());
    testing::FakeTransport transport;
    InMemorySecretStore secrets;
    // The clock takes microseconds, hence the factor of a million.
    core::ManualClock clock(core::UtcTime::fromMicroseconds(kStartSeconds * 1'000'000));
    SupabaseClient client(ClientOptions { server.baseUrl(), testing::kRealtimeAnonKey }, transport, secrets, clock,
        testing::fastRealtimeTimings());
    const auto stored = Session::fromStored(
        QJsonDocument::fromJson(tokenAnswer(QStringLiteral("access-1"), QStringLiteral("refresh-1"))).object());
    // Has to be in the store before initialize, which picks the session up from there.
    runTask(secrets.write(client.storageKey(), QString::fromUtf8(QJsonDocument(stored->toJson()).toJson())));
    try {
        runTask(client.initialize());
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
    QCOMPARE(client.realtime().accessToken(), QStringLiteral("access-1")); // the initial session's

    int changes = 0;
    StatusLog log;
    RealtimeChannel *channel = client.realtime().channel(QStringLiteral("friendships-u-1"));
    channel->onPostgresChanges(
        ChangeEvent::All, QStringLiteral("friendships"), std::nullopt, [&](const ChangePayload &) { ++changes; });
    channel->subscribe(log.recorder());
    QVERIFY(waitUntil([&] { return log.subscribed(); }));
    QCOMPARE(server.joinsOf(QStringLiteral("friendships-u-1")).first().accessToken, QStringLiteral("access-1"));

    // The answers are registered ahead of the calls that need them. Both token requests are POSTs,
    // told apart by their grant_type.
    transport.on("POST", QStringLiteral("/auth/v1/logout"), 204);
    transport.on("POST", QStringLiteral("grant_type=password"), 200,
        tokenAnswer(QStringLiteral("access-2"), QStringLiteral("refresh-2")));
    transport.on("POST", QStringLiteral("grant_type=refresh_token"), 200,
        tokenAnswer(QStringLiteral("access-3"), QStringLiteral("refresh-3")));
    // Each token must reach the server before the next change, as the complete list is compared
    // below.
    try {
        runTask(client.auth().signOut());
        QVERIFY(
            waitUntil([&] { return server.tokenOf(QStringLiteral("friendships-u-1")) == testing::kRealtimeAnonKey; }));
        runTask(client.auth().signInWithPassword(QStringLiteral("ann@example.com"), QStringLiteral("pw")));
        QVERIFY(
            waitUntil([&] { return server.tokenOf(QStringLiteral("friendships-u-1")) == QStringLiteral("access-2"); }));
        // Takes a refresh token and trades it in, so the refresh_token answer above supplies
        // access-3.
        runTask(client.auth().setSession(QStringLiteral("refresh-2")));
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
    QVERIFY(waitUntil([&] { return server.tokenOf(QStringLiteral("friendships-u-1")) == QStringLiteral("access-3"); }));
    // access-1 is not in the list because it went out with the join and not in a message of its
    // own.
    QCOMPARE(server.accessTokensOf(QStringLiteral("friendships-u-1")),
        (QStringList { testing::kRealtimeAnonKey, QStringLiteral("access-2"), QStringLiteral("access-3") }));
    // The channel stayed joined throughout, and the user's events follow.
    QCOMPARE(server.joinsOf(QStringLiteral("friendships-u-1")).size(), 1);
    server.pushChange(
        QStringLiteral("friendships"), QStringLiteral("UPDATE"), QJsonObject { { QStringLiteral("id"), 1 } });
    QVERIFY(waitUntil([&] { return changes == 1; }));
}

void TestRealtimeAuth::tokenSentOnlyWhenChanged()
{
    RealtimeFixture f;
    StatusLog joinedLog;
    QVERIFY(f.joined(f.client->channel(QStringLiteral("joined")), joinedLog));
    // The same value is set twice, and one message is expected for both calls.
    f.client->setAccessToken(QStringLiteral("t1"));
    f.client->setAccessToken(QStringLiteral("t1"));
    // A channel not subscribed yet joins with the current token instead.
    StatusLog laterLog;
    RealtimeChannel *later = f.client->channel(QStringLiteral("later"));
    QVERIFY(waitUntil([&] { return f.server.tokenOf(QStringLiteral("joined")) == QStringLiteral("t1"); }));
    QVERIFY(f.joined(later, laterLog));
    QCOMPARE(f.server.accessTokensOf(QStringLiteral("joined")), QStringList { QStringLiteral("t1") });
    QCOMPARE(f.server.joinsOf(QStringLiteral("later")).first().accessToken, QStringLiteral("t1"));
    QVERIFY(f.server.accessTokensOf(QStringLiteral("later")).isEmpty());

    // A token that changes while a join is on its way follows it.
    f.server.setAnswerJoins(false);
    StatusLog racingLog;
    f.client->channel(QStringLiteral("racing"))->subscribe(racingLog.recorder());
    // The join must be on the server with t1 before the token changes; otherwise the channel could
    // simply join with t2 and the race would go untested.
    QVERIFY(waitUntil([&] { return !f.server.joinsOf(QStringLiteral("racing")).isEmpty(); }));
    QCOMPARE(f.server.joinsOf(QStringLiteral("racing")).first().accessToken, QStringLiteral("t1"));
    f.client->setAccessToken(QStringLiteral("t2"));
    f.server.setAnswerJoins(true);
    QVERIFY(waitUntil([&] { return f.server.tokenOf(QStringLiteral("racing")) == QStringLiteral("t2"); }));
    QCOMPARE(f.server.accessTokensOf(QStringLiteral("racing")), QStringList { QStringLiteral("t2") });
    QCOMPARE(f.server.tokenOf(QStringLiteral("joined")), QStringLiteral("t2"));
}

// A refused join is reported as ChannelError, and setting another token makes the channel try
// again without waiting out the backoff.
void TestRealtimeAuth::joinRefusedForItsTokenRetriesWithTheNext()
{
    core::Timings timings = testing::fastRealtimeTimings();
    timings.realtimeBackoffUnit = std::chrono::hours(1); // only the new token can help
    RealtimeFixture f(timings);
    // A non-empty text refuses the join with that reason, an empty one accepts it.
    f.server.setJoinCheck([](const testing::FakeRealtimeServer::Join &join) {
        return join.accessToken == QStringLiteral("stale") ? QStringLiteral("InvalidJWTToken: Token has expired")
                                                           : QString();
    });
    f.client->setAccessToken(QStringLiteral("stale"));
    StatusLog log;
    f.client->channel(QStringLiteral("a"))->subscribe(log.recorder());
    QVERIFY(waitUntil([&] { return log.count(ChannelStatus::ChannelError) == 1; }));
    f.client->setAccessToken(QStringLiteral("fresh"));
    QVERIFY(waitUntil([&] { return log.subscribed(); }));
    QCOMPARE(f.server.joinsOf(QStringLiteral("a")).last().accessToken, QStringLiteral("fresh"));
    // The refusal went to the channel's status callback and must not show up in the error zone as
    // well.
    QVERIFY(f.failures.isEmpty());
}

// The server refuses the token in both rows; they differ in what the client does with the reason.
// An expired token passes without a report, a malformed one goes to the error zone.
void TestRealtimeAuth::refusedToken_data()
{
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("reported");
    QTest::newRow("expired token") << QStringLiteral("InvalidJWTToken: Token has expired 5 seconds ago") << false;
    QTest::newRow("malformed token") << QStringLiteral("Fields `role` and `exp` are required in JWT") << true;
}

void TestRealtimeAuth::refusedToken()
{
    QFETCH(QString, reason);
    QFETCH(bool, reported);
    RealtimeFixture f;
    // `reason` is captured by reference and declared before the fixture, so it outlives the server
    // that uses it. This check covers token messages and no join check is set, so the rejoin can
    // succeed although the token is still "bad".
    f.server.setTokenCheck(
        [&](const QString &, const QString &token) { return token == QStringLiteral("bad") ? reason : QString(); });
    StatusLog log;
    QVERIFY(f.joined(f.client->channel(QStringLiteral("a")), log));
    f.client->setAccessToken(QStringLiteral("bad"));
    // The server closes the channel after refusing; it rejoins.
    QVERIFY(waitUntil([&] { return log.subscribed(true); }));
    QCOMPARE(f.failures.size(), reported ? 1 : 0);
    if (reported)
        QVERIFY(f.failures.first().contains(reason));
}
