#include "http_load.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

// pgbench -j takes as many threads.
constexpr int kThreads = 4;

// One connection: sends, reads the whole answer (Content-Length bodies), sends again.
struct Client {
    std::unique_ptr<QTcpSocket> socket;
    QByteArray buffer;
    QElapsedTimer sentAt;
};

// The length of a complete answer at the start of `buffer` and its status,
// or 0 while it is incomplete.
qsizetype completeAnswer(const QByteArray &buffer, int *status)
{
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return 0;
    const QByteArray head = buffer.left(headEnd).toLower();
    qsizetype length = 0;
    const qsizetype at = head.indexOf("\r\ncontent-length:");
    if (at >= 0) {
        const qsizetype end = head.indexOf("\r\n", at + 2);
        length = head.mid(at + 17, end < 0 ? -1 : end - at - 17).trimmed().toLongLong();
    }
    if (buffer.size() < headEnd + 4 + length)
        return 0;
    *status = head.mid(9, 3).toInt();
    return headEnd + 4 + length;
}

} // namespace

double HttpLoad::Result::at(double quantile) const
{
    if (latenciesUs.empty())
        return 0;
    return double(latenciesUs[size_t(quantile * double(latenciesUs.size() - 1))]);
}

HttpLoad::HttpLoad(QHostAddress host, quint16 port, QByteArray request)
    : m_host(std::move(host))
    , m_port(port)
    , m_request(std::move(request))
{
}

HttpLoad::Result HttpLoad::run(int concurrency, int warmupMs, int durationMs)
{
    // As many client threads as pgbench gets (-j), each with its share of
    // the connections, so that one stalled client thread holds up no more
    // connections than one of pgbench's would.
    const int threads = std::clamp(concurrency, 1, kThreads);
    std::vector<Result> parts(static_cast<size_t>(threads));
    std::vector<std::unique_ptr<QThread>> running;
    for (int i = 0; i < threads; ++i) {
        const int connections = concurrency / threads + (i < concurrency % threads ? 1 : 0);
        Result *part = &parts[static_cast<size_t>(i)];
        running.emplace_back(QThread::create(
            [this, part, connections, warmupMs, durationMs] { *part = runShare(connections, warmupMs, durationMs); }));
        running.back()->start();
    }
    Result result;
    for (size_t i = 0; i < running.size(); ++i) {
        running[i]->wait();
        const Result &part = parts[i];
        result.requests += part.requests;
        result.errors += part.errors;
        result.seconds = std::max(result.seconds, part.seconds);
        result.latenciesUs.insert(result.latenciesUs.end(), part.latenciesUs.begin(), part.latenciesUs.end());
    }
    std::sort(result.latenciesUs.begin(), result.latenciesUs.end());
    return result;
}

void HttpLoad::send(QTcpSocket &socket) const
{
    socket.write(m_request);
    // Out now, as pgbench sends, rather than on the loop's next turn when the
    // socket is found writable.
    socket.flush();
}

HttpLoad::Result HttpLoad::runShare(int concurrency, int warmupMs, int durationMs) const
{
    Result result;
    bool measuring = false;
    bool stopping = false;
    QEventLoop loop;
    std::vector<Client> clients(static_cast<size_t>(concurrency));
    for (Client &client : clients) {
        client.socket = std::make_unique<QTcpSocket>();
        QTcpSocket *socket = client.socket.get();
        QObject::connect(socket, &QTcpSocket::connected, socket, [&, socket] {
            // As libpq does for pgbench.
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            client.sentAt.start();
            send(*socket);
        });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
            client.buffer += socket->readAll();
            int status = 0;
            while (const qsizetype length = completeAnswer(client.buffer, &status)) {
                client.buffer.remove(0, length);
                if (measuring) {
                    ++result.requests;
                    result.latenciesUs.push_back(client.sentAt.nsecsElapsed() / 1000);
                    if (status != 200)
                        ++result.errors;
                }
                if (stopping)
                    return;
                client.sentAt.start();
                send(*socket);
            }
        });
        QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [&] {
            if (measuring && !stopping)
                ++result.errors;
        });
        socket->connectToHost(m_host, m_port);
    }
    QElapsedTimer measured;
    QTimer::singleShot(warmupMs, &loop, [&] {
        measuring = true;
        measured.start();
    });
    QTimer::singleShot(warmupMs + durationMs, &loop, [&] {
        result.seconds = double(measured.nsecsElapsed()) / 1e9;
        measuring = false;
        stopping = true;
        loop.quit();
    });
    loop.exec();
    return result;
}
