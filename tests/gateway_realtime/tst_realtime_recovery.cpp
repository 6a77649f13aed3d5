/*
 * Checks that subscribers lose no change unnoticed when the gateway's database connection breaks.
 * The gateway under test reaches the database through a proxy that can be cut and restored, while
 * a second fixture, m_direct, writes to the same database without the proxy and so keeps working
 * during an outage. The tests subscribe, cut, change rows, restore, and then look at what arrives.
 * m_direct lives for the whole run, but proxy and gateway are new for each test.
 */
#include "tst_realtime_recovery.h"

#include "gateway/db/pg_connection.h"
#include "phoenix_client.h"
#include "support/coro_test.h"
#include "support/local_backend.h"
#include "support/tcp_proxy.h"

#include <QJsonArray>
#include <QTest>

using namespace quenli::testing;

namespace {

// Follows payload.data.record.content. Qt gives empty objects and strings for missing keys, so a
// frame of another kind yields an empty string, not an error.
QString contentOf(const Frame &frame)
{
    return frame.payload.value(u"data").toObject().value(u"record").toObject().value(u"content").toString();
}

// Looks at the content and not at the kind of change; it can speak of inserts because `subscribe`
// asks for INSERT alone.
bool isInsertOf(const Frame &frame, const QString &content)
{
    return frame.event == u"postgres_changes" && contentOf(frame) == content;
}

} // namespace

void TestRealtimeRecovery::initTestCase()
{
    m_direct = std::make_unique<RealtimeFixture>();
    QString error;
    QVERIFY2(m_direct->start(&error), qPrintable(error));
    m_community = m_direct->newCommunity();
}

void TestRealtimeRecovery::cleanupTestCase()
{
    m_direct.reset();
}

// Qt Test runs this before each test. The proxy must listen before the gateway starts, because
// dbPort sends the gateway's connections through it. The short reconnect delays, 20 to 100 ms,
// keep recovery quick after `restore`.
void TestRealtimeRecovery::init()
{
    m_proxy = std::make_unique<TcpProxy>(sharedBackend()->dbPort());
    QVERIFY(m_proxy->listen());
    quenli::gateway::Config config = quenli::gateway::Config::defaults();
    config.dbReconnectMinMs = 20;
    config.dbReconnectMaxMs = 100;
    m_fixture = std::make_unique<RealtimeFixture>(config);
    m_fixture->dbPort = m_proxy->port();
    QString error;
    QVERIFY2(m_fixture->start(&error), qPrintable(error));
}

void TestRealtimeRecovery::cleanup()
{
    // The gateway goes first, since its database connections run through the proxy.
    m_fixture.reset();
    m_proxy.reset();
}

// Opens the client, joins and also takes the `system` frame that confirms the subscription. Once
// this returns true, the next `system` frame on the channel is news.
bool TestRealtimeRecovery::subscribe(PhoenixClient &client, const QString &name)
{
    const QJsonObject binding { { QStringLiteral("event"), QStringLiteral("INSERT") },
        { QStringLiteral("schema"), QStringLiteral("public") }, { QStringLiteral("table"), QStringLiteral("messages") },
        { QStringLiteral("filter"), QStringLiteral("channel_id=eq.") + m_community.channelX } };
    if (!client.open(m_fixture->url(), m_fixture->anonKey()))
        return false;
    const Frame reply = client.join(
        name, { { QStringLiteral("postgres_changes"), QJsonArray { binding } } }, m_fixture->tokenFor(m_community.bob));
    return reply.status() == u"ok" && client.take(name, QStringLiteral("system"));
}

void TestRealtimeRecovery::changesDuringAnOutageArriveAfterIt()
{
    PhoenixClient client;
    QVERIFY(subscribe(client, QStringLiteral("room")));
    m_direct->insertMessage(m_community.channelX, m_community.alice, QStringLiteral("before"));
    QVERIFY(client.take([](const Frame &frame) { return isInsertOf(frame, QStringLiteral("before")); }));

    // The database goes away: the notification of this insert reaches no one.
    m_proxy->cut();
    m_direct->insertMessage(m_community.channelX, m_community.alice, QStringLiteral("during"));
    QVERIFY(m_proxy->restore());

    QVERIFY2(client.take([](const Frame &frame) { return isInsertOf(frame, QStringLiteral("during")); }),
        "the change committed during the outage was not replayed");
    m_direct->insertMessage(m_community.channelX, m_community.alice, QStringLiteral("after"));
    QVERIFY(client.take([](const Frame &frame) { return isInsertOf(frame, QStringLiteral("after")); }));
    // Each once, and the channel stays joined.
    QVERIFY(!client.take([](const Frame &frame) { return isInsertOf(frame, QStringLiteral("during")); }, 0));
    QVERIFY(!client.take([](const Frame &frame) { return frame.event == u"phx_close"; }, 0));
}

void TestRealtimeRecovery::changesThatCannotBeReplayedEndTheChannel()
{
    PhoenixClient client;
    QVERIFY(subscribe(client, QStringLiteral("gap")));
    m_direct->insertMessage(m_community.channelX, m_community.alice, QStringLiteral("seen"));
    QVERIFY(client.take([](const Frame &frame) { return isInsertOf(frame, QStringLiteral("seen")); }));

    // While the gateway cannot listen, the outbox is pruned past what it handed
    // on, and with it a change it never saw.
    m_proxy->cut();
    m_direct->insertMessage(m_community.channelX, m_community.alice, QStringLiteral("pruned"));
    m_direct->sql(QStringLiteral("delete from realtime.outbox"));
    QVERIFY(m_proxy->restore());

    // The subscription notice was taken in `subscribe`, so this one is about the lost changes.
    const std::optional<Frame> notice = client.take(QStringLiteral("gap"), QStringLiteral("system"));
    QVERIFY2(notice, "the subscriber was not told that changes were lost");
    QCOMPARE(notice->payload.value(u"status").toString(), QStringLiteral("error"));
    // phx_error, which Phoenix clients answer by rejoining (a phx_close would
    // leave them closed), and the rejoin follows changes again.
    const std::optional<Frame> failed = client.take(QStringLiteral("gap"), QStringLiteral("phx_error"));
    QVERIFY2(failed, "the channel was not failed");
    QVERIFY(subscribe(client, QStringLiteral("gap")));
    m_direct->insertMessage(m_community.channelX, m_community.alice, QStringLiteral("after the gap"));
    QVERIFY(client.take([](const Frame &frame) { return isInsertOf(frame, QStringLiteral("after the gap")); }));
}

void TestRealtimeRecovery::changesCutOffWhileBeingCheckedArriveAfterTheOutage()
{
    PhoenixClient client;
    QVERIFY(subscribe(client, QStringLiteral("burst")));
    // A table the read policy consults is held locked, so the gateway's
    // checks of these changes wait in the database until it is cut off.
    quenli::gateway::db::PgConnection locker;
    QString error;
    QVERIFY2(locker.open(sharedBackend()->dbUrl(), &error), qPrintable(error));
    // Access exclusive conflicts even with the lock of a plain select. The open transaction holds
    // it until the rollback, and as this connection does not use the proxy, the cuts leave it in
    // place.
    QVERIFY2(locker.run("begin; lock table public.channel_permission_overrides in access exclusive mode", &error),
        qPrintable(error));
    constexpr int kChanges = 200;
    // Committed while the gateway cannot listen, so that it reads them back
    // together and checks them a few at a time.
    m_proxy->cut();
    // `arg` writes 200 in place of %1, while $1 and $2 are bound as parameters. One statement
    // means that all rows commit together.
    m_direct->sql(QStringLiteral("insert into public.messages (channel_id, user_id, content)"
                                 " select $1::uuid, $2::uuid, 'burst-' || n from generate_series(1, %1) n")
                      .arg(kChanges),
        { m_community.channelX, m_community.alice.userId });
    QVERIFY(m_proxy->restore());
    // Without this wait the second cut could come before any check had begun, and the test would
    // pass without reaching the case it is for.
    QVERIFY2(waitUntil(
                 [&] {
                     return m_direct->sql(
                                QStringLiteral("select count(*) from pg_stat_activity where wait_event_type = 'Lock'"))
                         != u"0";
                 },
                 10000),
        "no check waited on the lock");
    m_proxy->cut();
    // The lock is released between cut and restore. Earlier, the waiting checks could finish over
    // the old connection; later, the checks after the outage would be held up as well.
    QVERIFY2(locker.run("rollback", &error), qPrintable(error));
    QVERIFY(m_proxy->restore());

    // Every change arrives once, in commit order, and the channel stays joined.
    const auto isBurst = [](const Frame &frame) {
        return frame.event == u"postgres_changes" && contentOf(frame).startsWith(u"burst-");
    };
    // Taking the frames one by one checks loss, order and repeats together: if burst-3 came twice,
    // the fourth round would find it where burst-4 belongs. A repeat of the last one is caught
    // after the loop.
    for (int n = 1; n <= kChanges; ++n) {
        const std::optional<Frame> next = client.take(isBurst);
        QVERIFY2(next, qPrintable(QStringLiteral("burst-%1 did not arrive").arg(n)));
        QCOMPARE(contentOf(*next), QStringLiteral("burst-%1").arg(n));
    }
    QVERIFY(!client.take(isBurst, 0));
    QVERIFY(!client.take([](const Frame &frame) { return frame.event == u"phx_close"; }, 0));
}
