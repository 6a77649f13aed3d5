/*
 * Starts a real gateway for each case and drives it over sockets to check that a connection
 * breaking a limit is closed while others carry on. Limits under test are idle time, queued
 * outgoing bytes and message size; the first two are lowered in the config, and the size tests
 * read the default. PhoenixClient plays the well-behaved peer. Where a test must control single
 * bytes or stop reading, it uses a bare QTcpSocket, does the HTTP upgrade by hand and builds its
 * own frames.
 */
#include "tst_realtime_limits.h"

#include "gateway/realtime/realtime_service.h"
#include "phoenix_client.h"
#include "realtime_fixture.h"
#include "support/coro_test.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTest>

using namespace quenli::testing;

namespace {

// One masked client text frame, as RFC 6455 wants them.
QByteArray clientFrame(const QByteArray &text)
{
    QByteArray frame;
    // Final-fragment bit plus the text opcode: the message is complete in this one frame.
    frame.append(char(0x81));
    if (text.size() < 126) {
        // The top bit says the payload is masked. Lengths up to 125 fit in this byte, so 68 bytes
        // give 0xC4.
        frame.append(char(0x80 | text.size()));
    } else {
        // 126 announces a 16-bit length, high byte first: 300 bytes become 0xFE 0x01 0x2C. The
        // text must therefore stay below 65536 bytes.
        frame.append(char(0x80 | 126));
        frame.append(char((text.size() >> 8) & 0xff));
        frame.append(char(text.size() & 0xff));
    }
    const quint32 mask = QRandomGenerator::global()->generate();
    const char key[4] = { char(mask >> 24), char(mask >> 16), char(mask >> 8), char(mask) };
    frame.append(key, 4);
    // The key repeats every four bytes and is applied by XOR, so the receiver gets the text back
    // by doing the same with the key sent above.
    for (qsizetype i = 0; i < text.size(); ++i)
        frame.append(char(text.at(i) ^ key[i % 4]));
    return frame;
}

} // namespace

void TestRealtimeLimits::silentClientIsClosed()
{
    quenli::gateway::Config config = quenli::gateway::Config::defaults();
    config.realtimeIdleTimeoutMs = 200;
    RealtimeFixture fixture(config);
    QString error;
    QVERIFY2(fixture.start(&error), qPrintable(error));

    PhoenixClient talking;
    PhoenixClient silent;
    QVERIFY(talking.open(fixture.url(), fixture.anonKey()));
    QVERIFY(silent.open(fixture.url(), fixture.anonKey()));
    // Heartbeats keep one socket alive while the other says nothing.
    QVERIFY(waitUntil([&] {
        if (talking.pending().isEmpty())
            talking.send(QStringLiteral("phoenix"), QStringLiteral("heartbeat"), {});
        while (talking.take([](const Frame &) { return true; }, 0)) { }
        return !silent.isOpen();
    }));
    // Without this check, a server that closed every socket after 200 ms would pass too.
    QVERIFY(talking.isOpen());
}

void TestRealtimeLimits::clientThatStopsReadingIsDropped()
{
    quenli::gateway::Config config = quenli::gateway::Config::defaults();
    // Two queued 256 KiB broadcasts already exceed this once their JSON envelope is counted, but
    // the operating system's socket buffers take in data first, so many more may be needed.
    config.realtimeMaxQueuedBytes = 512 * 1024;
    RealtimeFixture fixture(config);
    QString error;
    QVERIFY2(fixture.start(&error), qPrintable(error));
    auto &hub = fixture.gateway().realtime().hub();

    // A hand-made client that joins and then never reads again.
    QTcpSocket stalled;
    stalled.connectToHost(QHostAddress::LocalHost, fixture.url().port());
    QVERIFY(stalled.waitForConnected(5000));
    stalled.write("GET /realtime/v1/websocket?vsn=1.0.0&apikey=" + fixture.anonKey().toUtf8()
        + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    QByteArray received;
    QVERIFY(waitUntil([&] {
        // The response may arrive in pieces, so bytes are gathered until the blank line that ends
        // the headers.
        received += stalled.readAll();
        return received.contains("\r\n\r\n");
    }));
    QVERIFY2(received.startsWith("HTTP/1.1 101"), received.constData());
    const QByteArray join = QJsonDocument(
        QJsonObject { { QStringLiteral("topic"), QStringLiteral("realtime:flood") },
            { QStringLiteral("event"), QStringLiteral("phx_join") }, { QStringLiteral("payload"), QJsonObject() },
            { QStringLiteral("ref"), QStringLiteral("1") } })
                                .toJson(QJsonDocument::Compact);
    stalled.write(clientFrame(join));
    QVERIFY(waitUntil([&] {
        received += stalled.readAll();
        return received.contains("phx_reply");
    }));
    // QTcpSocket would otherwise keep reading into its unlimited buffer whenever events are
    // processed, even with no readAll(). With a full one-byte buffer it leaves data in the kernel,
    // and the backlog grows on the server.
    stalled.setReadBufferSize(1);
    PhoenixClient reader;
    QVERIFY(reader.open(fixture.url(), fixture.anonKey()));
    QCOMPARE(reader.join(QStringLiteral("flood"), {}, {}).status(), QStringLiteral("ok"));
    // Sets the baseline: a later count of 1 means exactly one of these two sockets went.
    QCOMPARE(hub.socketCount(), 2);

    // Large broadcasts until the stalled socket's backlog passes the limit;
    // the reader keeps up and stays.
    const QJsonObject chunk { { QStringLiteral("blob"), QString(256 * 1024, u'x') } };
    const QJsonObject body { { QStringLiteral("messages"),
        QJsonArray { QJsonObject { { QStringLiteral("topic"), QStringLiteral("flood") },
            { QStringLiteral("event"), QStringLiteral("fill") }, { QStringLiteral("payload"), chunk } } } } };
    int sent = 0;
    QVERIFY(waitUntil(
        [&] {
            // Only accepted broadcasts count. After 400 of them, about 100 MiB, sending stops and
            // the loop just waits for the drop.
            if (sent < 400 && fixture.httpBroadcast(fixture.serviceKey(), body) == 202)
                ++sent;
            while (reader.take([](const Frame &) { return true; }, 0)) { }
            return hub.socketCount() == 1;
        },
        60000));
    QVERIFY(reader.isOpen());
    // An open socket alone could be stale; an answered heartbeat shows the gateway still serves
    // the reader.
    const QString beat = reader.send(QStringLiteral("phoenix"), QStringLiteral("heartbeat"), {});
    QVERIFY(reader.replyTo(beat));
}

void TestRealtimeLimits::frameOverTheLimitClosesWith1009_data()
{
    QTest::addColumn<bool>("oneFrame");
    QTest::newRow("one frame") << true;
    QTest::newRow("a message in many frames") << false;
}

void TestRealtimeLimits::announcedFrameOverTheLimitClosesWith1009_data()
{
    QTest::addColumn<bool>("whole");
    QTest::newRow("header and a little") << false;
    QTest::newRow("the whole frame") << true;
}

// A frame whose header announces too much: closed with 1009, and the close
// frame reaches the client even while it is still sending.
void TestRealtimeLimits::announcedFrameOverTheLimitClosesWith1009()
{
    RealtimeFixture fixture(quenli::gateway::Config::defaults());
    QString error;
    QVERIFY2(fixture.start(&error), qPrintable(error));
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, fixture.url().port());
    QVERIFY(raw.waitForConnected(5000));
    raw.write("GET /realtime/v1/websocket?vsn=1.0.0&apikey=" + fixture.anonKey().toUtf8()
        + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    QByteArray received;
    QVERIFY(waitUntil([&] {
        received += raw.readAll();
        return received.contains("\r\n\r\n");
    }));
    QVERIFY2(received.startsWith("HTTP/1.1 101"), received.constData());
    // Keeps whatever followed the headers, so index 0 is the first byte of the server's first
    // frame.
    received.remove(0, received.indexOf("\r\n\r\n") + 4);
    QFETCH(bool, whole);
    const quint64 announced = quint64(quenli::gateway::realtime::RealtimeLimits().maxMessageBytes) + 4096;
    QByteArray header;
    header.append(char(0x81));
    // 127 announces a 64-bit length, written high byte first by the loop below; 256 would be six
    // zero bytes, then 0x01 0x00.
    header.append(char(0x80 | 127));
    for (int shift = 56; shift >= 0; shift -= 8)
        header.append(char((announced >> shift) & 0xff));
    header.append("abcd", 4); // the mask
    // With only 1024 payload bytes sent, the server has to decide from the announced length, as
    // the rest never comes.
    raw.write(header + QByteArray(whole ? qsizetype(announced) : 1024, 'x'));
    // The server's close frame: 0x88, its length, then the code.
    QVERIFY2(waitUntil([&] {
        received += raw.readAll();
        // A disconnect also ends the wait, so the size check below can report the bytes that did
        // arrive.
        return received.size() >= 4 || raw.state() == QAbstractSocket::UnconnectedState;
    }),
        "no close frame");
    QVERIFY2(received.size() >= 4, received.toHex().constData());
    QCOMPARE(quint8(received.at(0)), quint8(0x88));
    // Server frames carry no mask, so the code directly follows the two header bytes: 0x03 0xF1 is
    // 3 * 256 + 241 = 1009.
    QCOMPARE((quint8(received.at(2)) << 8) | quint8(received.at(3)), 1009);
}

// RFC 6455 section 7.4.1: a message too big to process closes with 1009.
void TestRealtimeLimits::frameOverTheLimitClosesWith1009()
{
    QFETCH(bool, oneFrame);
    RealtimeFixture fixture(quenli::gateway::Config::defaults());
    QString error;
    QVERIFY2(fixture.start(&error), qPrintable(error));
    PhoenixClient client;
    QVERIFY(client.open(fixture.url(), fixture.anonKey()));
    const qint64 limit = quenli::gateway::realtime::RealtimeLimits().maxMessageBytes;
    // QWebSocket splits outgoing messages at this size; raising it to twice the limit keeps the
    // message below in one frame.
    if (oneFrame)
        client.socket().setOutgoingFrameSize(quint64(2 * limit));
    // Each x is one byte in UTF-8, so the message is 1024 bytes over the limit.
    client.sendRaw(QString(limit + 1024, u'x'));
    QVERIFY(waitUntil([&] { return !client.isOpen(); }, 20000));
    QCOMPARE(int(client.socket().closeCode()), 1009);
}
