#pragma once

#include "gateway/http/http_message.h"

#include <QCoroTask>

#include <QObject>
#include <QTcpServer>

#include <functional>
#include <memory>

class QTcpSocket;

namespace quenli::gateway::http {

struct HttpLimits {
    qsizetype maxHeadBytes = 64 * 1024;
    qsizetype maxBodyBytes = 64 * 1024 * 1024;
    int headTimeoutMs = 10'000; // from a request's first byte (or the connection) to its blank line
    int idleTimeoutMs = 60'000; // between requests on a kept-alive connection
    // Bodies being read or answered, over all connections of the server
    // (its workers' too): a request that would go past it is answered 503.
    qsizetype maxBodyBytesInFlight = 192 * 1024 * 1024;
    // A request with a body is first dispatched as its head alone, marked
    // `admission`: an answer other than 100 refuses it before any of its
    // body is read (and closes the connection); 100 lets the body come.
    bool admitHeads = false;
};

/// Answers one request. Runs on the server's thread; may suspend.
using Dispatcher = std::function<QCoro::Task<HttpResponse>(HttpRequest)>;

/// Offered every request head that asks for a protocol upgrade, before any of
/// its bytes are read: the socket still holds the whole head, so it can go to
/// QWebSocketServer::handleConnection. Returns true when it took the socket
/// (and with it the ownership); false lets the request be answered as HTTP.
using UpgradeHook = std::function<bool(QTcpSocket *socket, const HttpRequest &head)>;

/// A thread that serves connections of its own: their requests are read,
/// dispatched and answered there.
struct HttpWorker {
    QObject *context = nullptr; // lives in the worker's thread and outlives its connections
    Dispatcher dispatcher; // runs in that thread
};

namespace detail {
class BodyBudget;
class Listener;
}

/// HTTP/1.1 on a QTcpServer: keep-alive, Content-Length and chunked request
/// bodies, "Expect: 100-continue", size limits and time-outs, one request at
/// a time per connection.
class HttpServer : public QObject {
    Q_OBJECT
public:
    explicit HttpServer(Dispatcher dispatcher, QObject *parent = nullptr);
    ~HttpServer() override;

    void setUpgradeHook(UpgradeHook hook);
    void setLimits(HttpLimits limits);

    /// Hands connections accepted from now on to `workers` in turn rather
    /// than serving them on this thread. An upgrade request comes back here,
    /// to the upgrade hook. The workers' contexts must outlive listening.
    void setWorkers(QList<HttpWorker> workers);

    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const;
    QString errorString() const;
    void close();

private:
    void acceptPending();
    bool handToWorker(qintptr descriptor);
    // Takes an upgrade request's socket from a worker's thread onto this one.
    bool takeFromWorker(QTcpSocket *socket, const HttpRequest &head);

    std::unique_ptr<detail::Listener> m_server;
    Dispatcher m_dispatcher;
    UpgradeHook m_upgradeHook;
    HttpLimits m_limits;
    std::shared_ptr<detail::BodyBudget> m_budget;
    QList<HttpWorker> m_workers;
    qsizetype m_nextWorker = 0;
};

} // namespace quenli::gateway::http
