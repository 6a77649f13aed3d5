/*
 * Starts an HTTP server on a loopback port and talks to it mostly through raw sockets, so the
 * tests decide how the bytes are framed and when they are sent. The echo handler sends back as
 * JSON what the server parsed, readReplies cuts the answers out of the byte stream, and the checks
 * compare the two ends. Data functions supply the rows for framing, refusals and timeouts. Servers
 * and clients are locals of one test function, so no connection passes from test to test. Routing
 * is tested by calling the router directly, without a socket.
 */
#include "tst_http_server.h"

#include "gateway/http/http_server.h"
#include "gateway/router.h"
#include "support/coro_test.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

using namespace quenli::gateway;
using quenli::testing::waitUntil;

namespace {

// Echoes what the server parsed, so framing faults show in the body.
QCoro::Task<http::HttpResponse> echo(http::HttpRequest request)
{
    // A QJsonObject holds one value per key, so for a key repeated in the query the last value is
    // the one the test sees.
    QJsonObject query;
    for (const auto &[key, value] : request.query)
        query.insert(key, value);
    co_return http::HttpResponse::json(200,
        QJsonDocument(QJsonObject { { QStringLiteral("method"), QString::fromLatin1(request.method) },
            { QStringLiteral("path"), request.path }, { QStringLiteral("sub"), request.subPath },
            { QStringLiteral("query"), query }, { QStringLiteral("body"), QString::fromUtf8(request.body) } }));
}

// One answer as readReplies cuts it out: the head without the blank line that ends it, and the
// body exactly as long as Content-Length says. A status that is not a number reads as 0.
struct Reply {
    int status = 0;
    QByteArray head;
    QByteArray body;
};

// Reads complete responses (Content-Length framed) off a raw socket.
QList<Reply> readReplies(QTcpSocket &socket, int count)
{
    // May end up shorter than count after a close or a timeout, and longer if more answers came in
    // the same read. Callers therefore check the size before they index it.
    QList<Reply> replies;
    // Lives for one call only. Bytes of an unfinished answer are lost on return, so a later call
    // on the same socket has to start at the boundary of an answer.
    QByteArray buffer;
    waitUntil([&] {
        buffer += socket.readAll();
        // One read can bring several answers or a part of one, so the complete ones are all taken
        // before waiting again.
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                break;
            Reply reply;
            reply.head = buffer.left(end);
            // "HTTP/1.1 " is nine characters long, so the three digits of the status start at
            // index 9.
            reply.status = reply.head.mid(9, 3).toInt();
            // Stays 0 for a head without Content-Length, such as the interim 100, so the next
            // answer is looked for right behind its blank line.
            qsizetype length = 0;
            for (const QByteArray &line : reply.head.split('\n')) {
                // Splitting at \n leaves a \r at the end of the line; trimmed() removes it, as
                // toLongLong() would fail on other trailing text. The name and its colon take 15
                // characters.
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            // The head stays in the buffer until its body is complete and is parsed again on the
            // next round. The 4 counts the \r\n\r\n between them.
            if (buffer.size() < end + 4 + length)
                break;
            reply.body = buffer.mid(end + 4, length);
            buffer.remove(0, end + 4 + length);
            replies.append(reply);
        }
        // The state is looked at after reading and parsing, so bytes that arrived together with
        // the close still count.
        return replies.size() >= count || socket.state() == QAbstractSocket::UnconnectedState;
    });
    return replies;
}

// A body that is not a JSON object gives an empty object, so a lookup yields an empty string and
// the comparison fails instead of crashing.
QJsonObject bodyOf(const Reply &reply)
{
    return QJsonDocument::fromJson(reply.body).object();
}

} // namespace

void TestHttpServer::framesRequests_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("body");
    // Empty in the rows that do not look at the query; framesRequests then skips that check.
    QTest::addColumn<QString>("queryKey");
    QTest::addColumn<QString>("queryValue");

    QTest::newRow("content-length") << QByteArray("POST /a HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello")
                                    << "POST"
                                    << "/a"
                                    << "hello" << QString() << QString();
    // The 3 takes "abc" and the 4 takes "defg"; the extension ";x=y" and the trailer must not leak
    // into the body, which is "abcdefg".
    QTest::newRow("chunked with extension and trailer")
        << QByteArray("PUT /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                      "3;x=y\r\nabc\r\n4\r\ndefg\r\n0\r\nX-Trailer: 1\r\n\r\n")
        << "PUT"
        << "/a"
        << "abcdefg" << QString() << QString();
    // A plus has to become a space before %2B is decoded. In the other order the "+00:00" of the
    // time would turn into " 00:00".
    QTest::newRow("decoded path and query, plus as space")
        << QByteArray("GET /a%20b/c?t=2024-05-01T10:00:00%2B00:00&q=a+b&e=%22x%2Cy%22 HTTP/1.1\r\n\r\n") << "GET"
        << "/a b/c" << QString() << "t"
        << "2024-05-01T10:00:00+00:00";
    QTest::newRow("plus decodes to space") << QByteArray("GET /x?q=a+b HTTP/1.1\r\n\r\n") << "GET"
                                           << "/x" << QString() << "q"
                                           << "a b";
    // The client does not wait for the 100 but sends the body regardless, so both the interim and
    // the final answer are due.
    QTest::newRow("expect continue") << QByteArray(
        "POST /a HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\nok")
                                     << "POST"
                                     << "/a"
                                     << "ok" << QString() << QString();
}

void TestHttpServer::framesRequests()
{
    QFETCH(QByteArray, raw);
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QString, body);
    QFETCH(QString, queryKey);
    QFETCH(QString, queryValue);

    http::HttpServer server(echo);
    // Port 0 lets the system pick a free port, which server.port() then reports.
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(socket.waitForConnected(5000));
    // Written in two pieces so the parser must resume mid-request.
    socket.write(raw.left(raw.size() / 2));
    socket.flush();
    // Once the first half has left the socket, a turn of the event loop lets the server read it
    // before the second half can join it.
    QVERIFY(waitUntil([&] { return socket.bytesToWrite() == 0; }));
    QCoreApplication::processEvents();
    // In the "content-length" row of 53 bytes the cut falls at 26, between the \r and the \n that
    // end the Host line.
    socket.write(raw.mid(raw.size() / 2));

    QList<Reply> replies = readReplies(socket, raw.contains("100-continue") ? 2 : 1);
    QVERIFY(!replies.isEmpty());
    // The 100 is an answer of its own. Taking it off the list leaves one final answer, so the
    // checks below are the same for every row.
    if (raw.contains("100-continue"))
        QCOMPARE(replies.takeFirst().status, 100);
    QCOMPARE(replies.size(), 1);
    QCOMPARE(replies.first().status, 200);
    const QJsonObject echoed = bodyOf(replies.first());
    QCOMPARE(echoed.value(u"method").toString(), method);
    QCOMPARE(echoed.value(u"path").toString(), path);
    QCOMPARE(echoed.value(u"body").toString(), body);
    if (!queryKey.isEmpty())
        QCOMPARE(echoed.value(u"query").toObject().value(queryKey).toString(), queryValue);
}

void TestHttpServer::keepsConnectionAlive()
{
    http::HttpServer server(echo);
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(socket.waitForConnected(5000));
    // Pipelined: three requests in one write, answered in order on one connection.
    socket.write("POST /1 HTTP/1.1\r\nContent-Length: 1\r\n\r\na"
                 "POST /2 HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nb\r\n0\r\n\r\n"
                 "GET /3 HTTP/1.1\r\nConnection: close\r\n\r\n");
    // The chunked request sits in the middle: if the server took one byte too many or too few for
    // it, the request for /3 would no longer parse.
    const QList<Reply> replies = readReplies(socket, 3);
    QCOMPARE(replies.size(), 3);
    QCOMPARE(bodyOf(replies[0]).value(u"path").toString(), QStringLiteral("/1"));
    QCOMPARE(bodyOf(replies[1]).value(u"body").toString(), QStringLiteral("b"));
    // HTTP/1.1 keeps a connection open by default, so only the third request, which asks for the
    // close, may end it.
    QVERIFY(replies[1].head.contains("Connection: keep-alive"));
    QVERIFY(replies[2].head.contains("Connection: close"));
    QVERIFY(waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }));

    // HEAD: the length of the body GET would send, but no body.
    QTcpSocket head;
    head.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(head.waitForConnected(5000));
    head.write("HEAD /4 HTTP/1.1\r\nConnection: close\r\n\r\n");
    QByteArray raw;
    // readReplies would wait for the body that Content-Length announces, so the bytes are gathered
    // here until the server closes.
    QVERIFY(waitUntil([&] {
        raw += head.readAll();
        return head.state() == QAbstractSocket::UnconnectedState;
    }));
    QVERIFY(raw.contains("Content-Length: "));
    QVERIFY(raw.endsWith("\r\n\r\n"));
}

void TestHttpServer::refusesOversizedInput_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<int>("status");
    // Only the head is sent. The refusal has to come from the declared 2048 against the limit of
    // 1024, without waiting for a body.
    QTest::newRow("body over the limit") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 2048\r\n\r\n") << 413;
    // Chunk sizes are hexadecimal: 800 is 2048 bytes, refused on the size line before any data of
    // the chunk arrives.
    QTest::newRow("chunks over the limit")
        << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n800\r\n") << 413;
    // The size is near the integer range: summed with the body so far it would wrap below the limit.
    QTest::newRow("chunk size at the integer range")
        << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1\r\na\r\n7fffffffffffffff\r\n") << 413;
    // The head has no blank line at its end, so the server has to measure it while it is still
    // incomplete.
    QTest::newRow("head over the limit") << QByteArray("GET / HTTP/1.1\r\nX: " + QByteArray(4096, 'a')) << 431;
    QTest::newRow("malformed request line") << QByteArray("GARBAGE\r\n\r\n") << 400;
    // Read as a signed number, -1 would pass a check against the upper limit alone.
    QTest::newRow("negative length") << QByteArray("POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n") << 400;
    // Common integer parsers read "+3" as 3, and the body would even fit, so the refusal depends
    // on admitting digits only.
    QTest::newRow("signed length") << QByteArray("POST / HTTP/1.1\r\nContent-Length: +3\r\n\r\nabc") << 400;
    // Framings two parsers could read apart (RFC 9112 section 6): refused and closed.
    QTest::newRow("length and chunked together")
        << QByteArray("POST / HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n") << 400;
    // Going by the 3, "de" would be left over as the start of the next request; going by the 5,
    // nothing would.
    QTest::newRow("two different lengths")
        << QByteArray("POST / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 5\r\n\r\nabcde") << 400;
    // A parser that stops at the comma would see 3, one that takes the last item 5.
    QTest::newRow("two lengths in one field")
        << QByteArray("POST / HTTP/1.1\r\nContent-Length: 3, 5\r\n\r\nabcde") << 400;
    // Without chunked as the last coding, nothing in the request tells where its body ends.
    QTest::newRow("a coding other than chunked")
        << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\nabc") << 400;
    QTest::newRow("chunked, then another coding")
        << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked, identity\r\n\r\n0\r\n\r\n") << 400;
    // One parser may strip the space and read three bytes of body, while another ignores the
    // unknown name and takes "abc" for the next request.
    QTest::newRow("space before the colon") << QByteArray("POST / HTTP/1.1\r\nContent-Length : 3\r\n\r\nabc") << 400;
    // The second line can be read as more of X-A's value or as a header of its own, which changes
    // the length of the body.
    QTest::newRow("folded header line") << QByteArray("POST / HTTP/1.1\r\nX-A: 1\r\n Content-Length: 3\r\n\r\nabc")
                                        << 400;
}

void TestHttpServer::refusesOversizedInput()
{
    QFETCH(QByteArray, raw);
    QFETCH(int, status);
    http::HttpServer server(echo);
    server.setLimits({ 1024, 1024 });
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(socket.waitForConnected(5000));
    socket.write(raw);
    const QList<Reply> replies = readReplies(socket, 1);
    QCOMPARE(replies.size(), 1);
    QCOMPARE(replies.first().status, status);
    // After a refusal it is not certain where the next request would start, so the server must not
    // go on reading this connection.
    QVERIFY(waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }));
}

void TestHttpServer::closesSlowAndSilentConnections_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QList<int>>("statuses"); // the answers before the server closes

    // No request was begun, so the connection is closed without an answer.
    QTest::newRow("silent") << QByteArray() << QList<int> {};
    QTest::newRow("head never ends") << QByteArray("GET / HTTP/1.1\r\nHost: x\r\n") << QList<int> { 408 };
    // Three of the ten declared bytes arrive and then nothing more.
    QTest::newRow("body stalls") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc")
                                 << QList<int> { 408 };
    // The finished request gets its 200; the idle wait after it ends in a close with no 408.
    QTest::newRow("idle after an answer") << QByteArray("GET / HTTP/1.1\r\n\r\n") << QList<int> { 200 };
}

void TestHttpServer::closesSlowAndSilentConnections()
{
    QFETCH(QByteArray, raw);
    QFETCH(QList<int>, statuses);
    http::HttpServer server(echo);
    server.setLimits({ 1024, 1024, 100, 100 });
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(socket.waitForConnected(5000));
    socket.write(raw);
    // Asking for one answer more than expected keeps readReplies waiting until the server closes,
    // and lets a surplus answer show up in the comparison.
    const QList<Reply> replies = readReplies(socket, statuses.size() + 1);
    QList<int> seen;
    for (const Reply &reply : replies)
        seen.append(reply.status);
    QCOMPARE(seen, statuses);
    QVERIFY2(waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }),
        "the server kept the connection");
}

namespace {

// Refuses the heads that carry "x-refuse"; echoes the rest.
QCoro::Task<http::HttpResponse> gatekeeper(http::HttpRequest request)
{
    // With admitHeads on, the handler is called for the head with admission set, and again for the
    // whole request if it let the head pass.
    if (!request.admission)
        co_return co_await echo(std::move(request));
    // To an admission question, 100 means go on and read the body; the 401 is passed on to the
    // client as the final answer.
    co_return http::HttpResponse::empty(request.hasHeader("x-refuse") ? 401 : 100);
}

} // namespace

void TestHttpServer::asksAboutHeadsBeforeBodies()
{
    http::HttpServer server(gatekeeper);
    http::HttpLimits limits;
    limits.admitHeads = true;
    server.setLimits(limits);
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));

    // Refused on the head: answered at once, though none of the body came.
    QTcpSocket refused;
    refused.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(refused.waitForConnected(5000));
    refused.write("POST /a HTTP/1.1\r\nx-refuse: 1\r\nContent-Length: 1000000\r\n\r\n" + QByteArray(1000, 'x'));
    const QList<Reply> refusals = readReplies(refused, 1);
    QCOMPARE(refusals.size(), 1);
    QCOMPARE(refusals.first().status, 401);
    // Of the 1000000 bytes announced only 1000 were sent. On a connection kept open, the rest
    // would be mistaken for a new request.
    QVERIFY(refusals.first().head.contains("Connection: close"));
    QVERIFY(waitUntil([&] { return refused.state() == QAbstractSocket::UnconnectedState; }));

    // Let through: the 100 comes once the head is accepted, then the answer.
    QTcpSocket admitted;
    admitted.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(admitted.waitForConnected(5000));
    admitted.write("POST /b HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n");
    // The body is held back until here, so a server that wanted it before asking the handler would
    // send nothing and the size check would fail.
    QList<Reply> replies = readReplies(admitted, 1);
    QCOMPARE(replies.size(), 1);
    QCOMPARE(replies.first().status, 100);
    admitted.write("ok");
    replies = readReplies(admitted, 1);
    QCOMPARE(replies.size(), 1);
    QCOMPARE(replies.first().status, 200);
    QCOMPARE(bodyOf(replies.first()).value(u"body").toString(), QStringLiteral("ok"));
}

// Bodies held at once stay within the server's budget: a request that would
// pass it is answered 503, and the budget is whole again once answers go out.
void TestHttpServer::boundsTheBodiesInFlight()
{
    http::HttpServer server(echo);
    http::HttpLimits limits;
    limits.maxBodyBytes = 1000;
    // One body of 1000 fits into 1500, but two need 2000.
    limits.maxBodyBytesInFlight = 1500;
    server.setLimits(limits);
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    const auto connect = [&](QTcpSocket &socket) {
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        return socket.waitForConnected(5000);
    };
    QTcpSocket first;
    QVERIFY(connect(first));
    first.write("POST /1 HTTP/1.1\r\nContent-Length: 1000\r\n\r\n" + QByteArray(10, 'a'));
    QVERIFY(waitUntil([&] { return first.bytesToWrite() == 0; }));
    QTcpSocket second;
    QVERIFY(connect(second));
    // Until the first body is in, the second does not fit beside it.
    QList<Reply> replies;
    QVERIFY(waitUntil([&] {
        second.write("POST /2 HTTP/1.1\r\nContent-Length: 1000\r\n\r\n");
        replies = readReplies(second, 1);
        return !replies.isEmpty();
    }));
    // Only 10 bytes of the first body have come, and 10 + 1000 would fit. The 503 shows that the
    // declared length is what counts against the budget.
    QCOMPARE(replies.first().status, 503);

    first.write(QByteArray(990, 'a'));
    replies = readReplies(first, 1);
    QCOMPARE(replies.size(), 1);
    QCOMPARE(replies.first().status, 200);
    QTcpSocket third;
    QVERIFY(connect(third));
    // Needs the 1000 that the first request held: if its answer had not given them back, this
    // would be a 503 as well.
    third.write("POST /3 HTTP/1.1\r\nContent-Length: 1000\r\n\r\n" + QByteArray(1000, 'c'));
    replies = readReplies(third, 1);
    QCOMPARE(replies.size(), 1);
    QCOMPARE(replies.first().status, 200);
}

void TestHttpServer::handsUpgradeToWebSocketServer()
{
    QWebSocketServer sockets(QStringLiteral("test"), QWebSocketServer::NonSecureMode);
    QString seenPath;
    http::HttpServer server(echo);
    // Returning true means the hook has taken over the socket; false leaves the request to the
    // normal handler. The lambda refers to sockets and seenPath, which are declared before the
    // server and so outlive it.
    server.setUpgradeHook([&](QTcpSocket *socket, const http::HttpRequest &head) {
        if (!head.path.startsWith(u"/ws"))
            return false;
        seenPath = head.path;
        // The WebSocket server is given only the socket and has to read the handshake from it, so
        // the head must still be unread there.
        sockets.handleConnection(socket);
        return true;
    });
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QList<QWebSocket *> accepted;
    connect(&sockets, &QWebSocketServer::newConnection, this, [&] {
        QWebSocket *peer = sockets.nextPendingConnection();
        accepted.append(peer);
        connect(peer, &QWebSocket::textMessageReceived, peer,
            [peer](const QString &text) { peer->sendTextMessage(QStringLiteral("echo:") + text); });
    });

    QWebSocket client;
    QString received;
    connect(&client, &QWebSocket::textMessageReceived, this, [&](const QString &text) { received = text; });
    client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws/socket?vsn=1.0.0").arg(server.port())));
    QVERIFY(waitUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }));
    client.sendTextMessage(QStringLiteral("hi"));
    QVERIFY(waitUntil([&] { return !received.isEmpty(); }));
    QCOMPARE(received, QStringLiteral("echo:hi"));
    // The path comes without the query "?vsn=1.0.0".
    QCOMPARE(seenPath, QStringLiteral("/ws/socket"));
    qDeleteAll(accepted);

    // An upgrade the hook declines is answered as plain HTTP.
    QTcpSocket plain;
    plain.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(plain.waitForConnected(5000));
    plain.write("GET /other HTTP/1.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n\r\n");
    const QList<Reply> replies = readReplies(plain, 1);
    QCOMPARE(replies.size(), 1);
    QCOMPARE(bodyOf(replies.first()).value(u"path").toString(), QStringLiteral("/other"));
}

namespace {
// Serves both routes in the test below, so the echoed "sub" is what tells which prefix matched.
class EchoHandler final : public Handler {
public:
    QCoro::Task<http::HttpResponse> handle(http::HttpRequest request) override { return echo(std::move(request)); }
};
} // namespace

void TestHttpServer::routesByPrefix()
{
    EchoHandler rest;
    EchoHandler rpc;
    Router router;
    router.add(QStringLiteral("/rest/v1"), &rest);
    router.add(QStringLiteral("/rest/v1/rpc"), &rpc);

    // setTarget splits and decodes the target as for a real request; runTask then runs the
    // coroutine to its end while request is still alive.
    auto route = [&](const QByteArray &target) {
        http::HttpRequest request;
        request.method = "GET";
        request.setTarget(target);
        return quenli::testing::runTask(router.dispatch(request));
    };
    QCOMPARE(QJsonDocument::fromJson(route("/rest/v1/users?select=*").body).object().value(u"sub").toString(),
        QStringLiteral("/users"));
    // Both prefixes match here and the longer one has to win: through /rest/v1 the rest would be
    // "/rpc/fn".
    QCOMPARE(QJsonDocument::fromJson(route("/rest/v1/rpc/fn").body).object().value(u"sub").toString(),
        QStringLiteral("/fn"));
    QCOMPARE(QJsonDocument::fromJson(route("/rest/v1").body).object().value(u"sub").toString(), QString());
    // Prefixes match whole segments only.
    QCOMPARE(route("/rest/v10/users").status, 404);
    // Decoded, this path would equal "/rest/v1/users", so the router must not treat an encoded
    // slash as a separator.
    QCOMPARE(route("/rest%2Fv1/users").status, 404);
}
