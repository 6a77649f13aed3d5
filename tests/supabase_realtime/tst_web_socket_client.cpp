/*
 * Tests the WebSocket client over real loopback sockets. Working connections run against Qt's own
 * WebSocket server, held by EchoPeer, so that an independent implementation judges the frames;
 * failed handshakes use a bare TCP server, which can send any answer. Tests open the client, wait
 * until both ends are ready, act on one end and wait for the effect on the other. The _data slots
 * supply the rows.
 */
#include "tst_web_socket_client.h"

#include "supabase/web_socket_client.h"
#include "support/coro_test.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>

using quenli::supabase::WebSocketClient;
using quenli::testing::waitUntil;

namespace {

/// Qt's WebSocket server on loopback, keeping its newest connection.
struct EchoPeer {
    QWebSocketServer server { QStringLiteral("peer"), QWebSocketServer::NonSecureMode };
    // Null until the first handshake is complete; openTo waits for it, so tests may use it
    // afterwards.
    QWebSocket *socket = nullptr;
    // Texts are only recorded: nothing goes back unless a test sends it through socket.
    QStringList received;

    EchoPeer()
    {
        // No port is given, so the system picks a free one, which request() then reads back.
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QWebSocketServer::newConnection, &server, [this] {
            // Handed over unowned: the server keeps it.
            socket = server.nextPendingConnection();
            socket->setParent(&server);
            QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                [this](const QString &text) { received.append(text); });
        });
    }
    QNetworkRequest request(const QString &pathAndQuery = QStringLiteral("/")) const
    {
        // The path goes in last because it may hold text such as %2B, which a following arg()
        // would take for a place marker.
        return QNetworkRequest(QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(server.serverPort()).arg(pathAndQuery)));
    }
};

bool openTo(WebSocketClient &client, EchoPeer &peer, const QNetworkRequest &request)
{
    client.open(request);
    // The client can be connected before the server has handed over its socket, so both are
    // awaited. The result is false if either does not come in time.
    return waitUntil([&] { return client.state() == QAbstractSocket::ConnectedState && peer.socket; });
}

} // namespace

void TestWebSocketClient::messagesBothWays_data()
{
    // Sizes across the three length encodings of a frame.
    QTest::addColumn<int>("size");
    QTest::newRow("short") << 5;
    QTest::newRow("16-bit length") << 300;
    QTest::newRow("64-bit length") << 70'000;
}

void TestWebSocketClient::messagesBothWays()
{
    QFETCH(int, size);
    EchoPeer peer;
    WebSocketClient client;
    QStringList got;
    connect(&client, &WebSocketClient::textMessageReceived, &client, [&](const QString &text) { got.append(text); });
    // %2B is an encoded plus sign. It has to reach the server still encoded, since a bare plus in
    // a query may be read as a space.
    QNetworkRequest request = peer.request(QStringLiteral("/socket/websocket?apikey=k%2B1&vsn=1.0.0"));
    // Headers are not percent-encoded, so the same key is written here with its plain plus sign.
    request.setRawHeader("apikey", "k+1");
    QVERIFY(openTo(client, peer, request));
    QCOMPARE(peer.socket->requestUrl().path(), QStringLiteral("/socket/websocket"));
    QCOMPARE(peer.socket->requestUrl().query(QUrl::FullyEncoded), QStringLiteral("apikey=k%2B1&vsn=1.0.0"));
    QCOMPARE(peer.socket->request().rawHeader("apikey"), QByteArray("k+1"));

    // The two last characters take 2 and 4 bytes in UTF-8, so the payloads are 11, 306 and 70,006
    // bytes. The limits between the encodings lie at 125 and 65,535 bytes.
    const QString text = QString(size, u'x') + QStringLiteral("é😀");
    client.sendTextMessage(text);
    QVERIFY(waitUntil([&] { return peer.received.size() == 1; }));
    QCOMPARE(peer.received.first(), text);
    // The way back is tested separately because client frames are masked and server frames are
    // not.
    peer.socket->sendTextMessage(text);
    QVERIFY(waitUntil([&] { return got.size() == 1; }));
    QCOMPARE(got.first(), text);
}

void TestWebSocketClient::answersPingsAndTakesFragments()
{
    EchoPeer peer;
    WebSocketClient client;
    QStringList got;
    connect(&client, &WebSocketClient::textMessageReceived, &client, [&](const QString &text) { got.append(text); });
    QVERIFY(openTo(client, peer, peer.request()));

    QSignalSpy pongs(peer.socket, &QWebSocket::pong);
    peer.socket->ping("beat");
    QVERIFY(waitUntil([&] { return pongs.size() == 1; }));
    // The signal's first argument is the elapsed time and its second the payload, which the client
    // has to return unchanged.
    QCOMPARE(pongs.first().at(1).toByteArray(), QByteArray("beat"));

    // The peer splits a message into frames of 100 bytes.
    peer.socket->setOutgoingFrameSize(100);
    // 2,000 one-byte characters make 20 frames, and the change from a to b would expose a wrong
    // order.
    const QString text = QString(1000, u'a') + QString(1000, u'b');
    peer.socket->sendTextMessage(text);
    // A second message shows that the collected fragments are cleared once the first is complete.
    peer.socket->sendTextMessage(QStringLiteral("next"));
    QVERIFY(waitUntil([&] { return got.size() == 2; }));
    QCOMPARE(got, (QStringList { text, QStringLiteral("next") }));
    QCOMPARE(client.state(), QAbstractSocket::ConnectedState);
}

void TestWebSocketClient::closesEitherWay_data()
{
    QTest::addColumn<bool>("byClient");
    QTest::addColumn<int>("code");
    QTest::newRow("client closes") << true << 1000;
    QTest::newRow("server closes normally") << false << 1000;
    QTest::newRow("server closes with a reason") << false << 4000;
}

void TestWebSocketClient::closesEitherWay()
{
    QFETCH(bool, byClient);
    QFETCH(int, code);
    EchoPeer peer;
    WebSocketClient client;
    QVERIFY(openTo(client, peer, peer.request()));
    // The spies are set up before the close, or they could miss its signals.
    QSignalSpy disconnected(&client, &WebSocketClient::disconnected);
    QSignalSpy peerGone(peer.socket, &QWebSocket::disconnected);

    if (byClient)
        client.close();
    else
        peer.socket->close(QWebSocketProtocol::CloseCode(code), QStringLiteral("going away"));
    QVERIFY(waitUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; }));
    QCOMPARE(disconnected.size(), 1);
    QVERIFY(waitUntil([&] { return peerGone.size() == 1; }));
    if (byClient)
        QCOMPARE(peer.socket->closeCode(), QWebSocketProtocol::CloseCodeNormal);
    // With code 4000, the code and the reason must appear in the error text; with 1000, both sides
    // of the comparison are false.
    QCOMPARE(client.errorString().contains(QStringLiteral("4000 going away")), code == 4000);
    // Sending on a closed client must neither fail nor open it again.
    client.sendTextMessage(QStringLiteral("after the close"));
    QCOMPARE(client.state(), QAbstractSocket::UnconnectedState);
}

void TestWebSocketClient::failedConnectionsSaySo_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("error");
    QTest::newRow("nobody listens") << QByteArray() << QString();
    QTest::newRow("upgrade refused") << QByteArray("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
                                     << QStringLiteral("refused the WebSocket upgrade: HTTP/1.1 403 Forbidden");
    // The headers are those of an accepted upgrade, but the accept value has to be derived from
    // the key sent with each request, so a fixed one does not match. The client must check it and
    // not rely on the 101 status.
    QTest::newRow("wrong accept key") << QByteArray(
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Accept: bm90IHRoZSBrZXk=\r\n\r\n")
                                      << QStringLiteral("upgrade answer is not valid");
}

void TestWebSocketClient::failedConnectionsSaySo()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, error);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // Read before the server may be closed, as a closed server reports port 0.
    const quint16 port = server.serverPort();
    // Declared after the server and so destroyed before it. The socket is also the server's child,
    // and going first takes it off the server's list before that deletes its children.
    std::unique_ptr<QTcpSocket> peer;
    if (answer.isEmpty()) {
        // Listening and then closing gives a port number on which nobody answers.
        server.close();
    } else {
        connect(&server, &QTcpServer::newConnection, &server, [&] {
            peer.reset(server.nextPendingConnection());
            connect(peer.get(), &QTcpSocket::readyRead, peer.get(), [&] {
                // Answers once the blank line that ends the request headers has arrived.
                if (peer->readAll().contains("\r\n\r\n"))
                    peer->write(answer);
            });
        });
    }
    WebSocketClient client;
    QSignalSpy connected(&client, &WebSocketClient::connected);
    QList<QAbstractSocket::SocketState> states;
    connect(&client, &WebSocketClient::stateChanged, &client,
        [&](QAbstractSocket::SocketState state) { states.append(state); });
    client.open(QNetworkRequest(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port))));
    QVERIFY(waitUntil([&] { return states.size() == 2; }));
    // The client goes straight from connecting to unconnected: a failed handshake must not pass
    // through the connected state.
    QCOMPARE(states, (QList { QAbstractSocket::ConnectingState, QAbstractSocket::UnconnectedState }));
    QCOMPARE(connected.size(), 0);
    QVERIFY(!client.errorString().isEmpty());
    QVERIFY2(client.errorString().contains(error), qPrintable(client.errorString()));
}
