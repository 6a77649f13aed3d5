#include "tst_gateway_faults.h"

#include "gateway/db/pg_connection.h"
#include "support/coro_test.h"
#include "support/local_backend.h"
#include "support/tcp_proxy.h"

#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <vector>

using namespace quenli::testing;

namespace {

// The status of every answer, sent at once on separate connections (an HTTP
// client library would queue them per host).
QList<int> sendAtOnce(const QUrl &base, const QByteArray &request, int count)
{
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < count; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, quint16(base.port()));
        sockets.push_back(std::move(socket));
    }
    for (auto &socket : sockets) {
        if (socket->waitForConnected(5000))
            socket->write(request);
    }
    QList<int> statuses;
    waitUntil([&] {
        for (auto &socket : sockets) {
            if (socket->bytesAvailable() > 0 && socket->canReadLine()) {
                statuses.append(socket->readLine().mid(9, 3).toInt());
                socket->abort();
            }
        }
        return statuses.size() == count;
    });
    return statuses;
}

} // namespace

void TestGatewayFaults::burstLargerThanThePoolIsAnswered()
{
    GatewayFixture fixture;
    QString error;
    QVERIFY2(fixture.start(&error), qPrintable(error));
    const QByteArray read = "GET /rest/v1/servers?select=id&limit=1 HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: "
        + fixture.anonKey().toUtf8() + "\r\nConnection: close\r\n\r\n";
    // Anonymous reads, each through a pooled connection. Far more requests than pooled connections, twice, so waiters
    // queue up behind each other.
    for (int round = 0; round < 2; ++round) {
        const QList<int> statuses = sendAtOnce(fixture.url(), read, 48);
        QCOMPARE(statuses.size(), 48);
        // The anonymous role may not read servers: refused by the database, each of them.
        QCOMPARE(statuses.count(401), 48);
    }
}

void TestGatewayFaults::lostDatabaseIsReportedAndRecovered()
{
    TcpProxy proxy(sharedBackend()->dbPort());
    QVERIFY(proxy.listen());
    GatewayFixture fixture;
    fixture.dbPort = proxy.port();
    fixture.settings().dbReconnectMinMs = 10;
    fixture.settings().dbReconnectMaxMs = 50;
    QString error;
    QVERIFY2(fixture.start(&error), qPrintable(error));
    const QString read = QStringLiteral("/rest/v1/servers?select=id&limit=1");
    QCOMPARE(fixture.send("GET", QStringLiteral("/health")).status, 200);
    QCOMPARE(fixture.send("GET", read).status, 401);

    proxy.cut();
    QVERIFY2(waitUntil([&] { return fixture.send("GET", QStringLiteral("/health")).status == 503; }),
        "the health check still says all is well");
    const Reply refused = fixture.send("GET", read);
    QCOMPARE(refused.status, 503);
    QCOMPARE(refused.json().value(u"code").toString(), QStringLiteral("08006"));

    QVERIFY(proxy.restore());
    QVERIFY2(waitUntil([&] { return fixture.send("GET", QStringLiteral("/health")).status == 200; }, 5000),
        "the gateway did not reconnect");
    // Every pooled connection is back, not only the one the health check took.
    for (int i = 0; i < 20; ++i)
        QCOMPARE(fixture.send("GET", read).status, 401);
}

// The backend a user runs keeps every commit it confirmed through a crash of
// the database (the postmaster killed mid-stream, its memory lost).
void TestGatewayFaults::confirmedWritesSurviveADatabaseCrash()
{
    LocalBackend backend(LocalBackend::Options { .dbOnly = true, .durable = true });
    QVERIFY2(backend.isRunning(), qPrintable(backend.errorString()));
    quenli::gateway::db::PgConnection db;
    QString error;
    QVERIFY2(db.open(backend.dbUrl(), &error), qPrintable(error));
    runTask(db.exec("create table public.crash_probe (n integer primary key)"));
    constexpr int kWrites = 400;
    for (int n = 0; n < kWrites; ++n)
        runTask(db.exec("insert into public.crash_probe values ($1::integer)",
            { quenli::gateway::db::PgParam(QByteArray::number(n)) }));
    QVERIFY2(backend.crashDatabase(), qPrintable(backend.errorString()));

    quenli::gateway::db::PgConnection after;
    QVERIFY2(after.open(backend.dbUrl(), &error), qPrintable(error));
    const quenli::gateway::db::PgResult kept = runTask(after.exec("select count(*) from public.crash_probe"));
    QCOMPARE(kept.text(0, 0).toInt(), kWrites);
}
