/*
 * Runs NetworkTransport against real TCP servers on the loopback address, to see how a request
 * ends when no full answer comes in time. One test destroys the transport while a request waits
 * and expects a network error. The other uses a server that stays silent or sends its body slowly,
 * and checks which requests the 300 ms deadline cuts. Coroutine helpers send the requests and
 * record or return what came of them.
 */
#include "tst_network_transport.h"

#include "core/errors.h"
#include "supabase/transport.h"
#include "support/coro_test.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace quenli;

namespace {

// Filled in by sendAndRecord through a pointer, so it must outlive that coroutine.
struct Outcome {
    bool finished = false;
    bool answered = false;
    bool networkError = false;
};

// A QCoro task starts at once and runs to its first suspension, so the request is already sent
// when the caller gets the task back.
QCoro::Task<> sendAndRecord(supabase::Transport *transport, supabase::HttpRequest request, Outcome *outcome)
{
    try {
        auto reply = transport->send(std::move(request));
        co_await reply;
        outcome->answered = true;
    } catch (const core::NetworkError &) {
        outcome->networkError = true;
    } catch (...) {
    }
    // Set on every way out. Finished with both other flags false means an exception other than
    // NetworkError.
    outcome->finished = true;
}

/// Answers every request with a 200 whose `length` body bytes come one per
/// `gap`, or, with `length` 0, never answers at all.
class TricklingServer : public QTcpServer {
public:
    TricklingServer(int length, std::chrono::milliseconds gap)
        : m_length(length)
        , m_gap(gap)
    {
        // Takes connections until the queue is empty, so one signal can serve several of them.
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection())
                serve(socket);
        });
    }

private:
    void serve(QTcpSocket *socket)
    {
        // The socket stays open and unread, so the client sees neither an answer nor a close.
        if (m_length == 0)
            return;
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            // The answer starts at the blank line that ends the headers, without waiting for the
            // body. The property keeps later chunks of an upload from starting a second answer.
            if (!socket->readAll().contains("\r\n\r\n") || socket->property("answering").toBool())
                return;
            socket->setProperty("answering", true);
            socket->write(QByteArray("HTTP/1.1 200 OK\r\nContent-Length: ") + QByteArray::number(m_length)
                + "\r\nConnection: close\r\n\r\n");
            // Owned by the socket, so the ticking ends with the connection.
            auto *tick = new QTimer(socket);
            // The lambda counts down its own copy, hence mutable, and stops at the number of bytes
            // promised in Content-Length.
            connect(tick, &QTimer::timeout, socket, [socket, tick, left = m_length]() mutable {
                socket->write("x");
                if (--left == 0)
                    tick->stop();
            });
            tick->start(m_gap);
        });
    }

    int m_length;
    std::chrono::milliseconds m_gap;
};

// The request is moved into the coroutine frame, but the transport is only referred to and must
// outlive the task.
QCoro::Task<int> statusOf(supabase::Transport &transport, supabase::HttpRequest request)
{
    const supabase::HttpResponse response = co_await transport.send(std::move(request));
    co_return response.status;
}

} // namespace

void TestNetworkTransport::requestInFlightEndsWithTheTransport()
{
    // Accepts the connection and never answers.
    QTcpServer silent;
    // Port 0 lets the system pick a free port, so runs side by side do not collide.
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    auto transport = std::make_unique<supabase::NetworkTransport>();
    supabase::HttpRequest request;
    request.method = "GET";
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/rest/v1/users").arg(silent.serverPort()));
    Outcome outcome;
    auto task = sendAndRecord(transport.get(), std::move(request), &outcome);
    // A pending connection shows that the request is under way before the transport goes.
    QVERIFY(testing::waitUntil([&] { return silent.hasPendingConnections(); }));
    QVERIFY(!outcome.finished);

    // A caller still waiting must not be left suspended (and its frames lost).
    transport.reset();
    // No event loop turn lies between the reset and this check, so the destructor itself has to
    // resume the waiting coroutine.
    QVERIFY(outcome.finished);
    QVERIFY(outcome.networkError);
    QVERIFY(!outcome.answered);
}

void TestNetworkTransport::deadlineCutsASilentOrTricklingServer_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("upload");
    QTest::addColumn<bool>("answered");
    // 300 ms of deadline; a trickle of 16 bytes takes about 800 ms.
    QTest::newRow("silent server") << 0 << false << false;
    QTest::newRow("silent server, upload") << 0 << true << false;
    QTest::newRow("trickle past the deadline") << 16 << false << false;
    QTest::newRow("trickle, upload: moving is enough") << 16 << true << true;
}

void TestNetworkTransport::deadlineCutsASilentOrTricklingServer()
{
    QFETCH(int, length);
    QFETCH(bool, upload);
    QFETCH(bool, answered);
    TricklingServer server(length, std::chrono::milliseconds(50));
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    supabase::NetworkTransport transport(std::chrono::milliseconds(300));
    supabase::HttpRequest request;
    request.method = "POST";
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/storage/v1/object/b/a.png").arg(server.serverPort()));
    request.body = QByteArray(1024, 'p');
    // With Progress, a byte every 50 ms keeps the request alive past 300 ms. A silent server makes
    // no progress and is still cut.
    if (upload)
        request.deadline = supabase::HttpRequest::Deadline::Progress;
    try {
        QCOMPARE(testing::runTask(statusOf(transport, std::move(request))), 200);
        // Rows that expect a cut must leave through the catch below and never get here.
        QVERIFY(answered);
    } catch (const core::NetworkError &error) {
        QVERIFY2(!answered, qPrintable(error.textForm()));
        QCOMPARE(error.kind(), core::NetworkError::Kind::Timeout);
    }
}
