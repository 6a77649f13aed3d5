#include "tst_realtime_recovery.h"

#include "phoenix_client.h"
#include "support/coro_test.h"
#include "support/local_backend.h"
#include "support/tcp_proxy.h"

#include <QJsonArray>
#include <QTest>

using namespace quenli::testing;

namespace {

bool isInsertOf(const Frame &frame, const QString &content)
{
    return frame.event == u"postgres_changes"
        && frame.payload.value(u"data").toObject().value(u"record").toObject().value(u"content").toString() == content;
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
    m_fixture.reset();
    m_proxy.reset();
}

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

    const std::optional<Frame> notice = client.take(QStringLiteral("gap"), QStringLiteral("system"));
    QVERIFY2(notice, "the subscriber was not told that changes were lost");
    QCOMPARE(notice->payload.value(u"status").toString(), QStringLiteral("error"));
    QVERIFY(client.take(QStringLiteral("gap"), QStringLiteral("phx_close")));
}
