#pragma once

#include "gateway/http/http_message.h"

#include <QCoroTask>

#include <QObject>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

namespace quenli::gateway::http {

struct HttpLimits {
    qsizetype maxHeadBytes = 64 * 1024;
    qsizetype maxBodyBytes = 64 * 1024 * 1024;
    int headTimeoutMs = 10'000; // from a request's first byte (or the connection) to its blank line
    int idleTimeoutMs = 60'000; // between requests on a kept-alive connection
};

/// Answers one request. Runs on the server's thread; may suspend.
using Dispatcher = std::function<QCoro::Task<HttpResponse>(HttpRequest)>;

/// Offered every request head that asks for a protocol upgrade, before any of
/// its bytes are read: the socket still holds the whole head, so it can go to
/// QWebSocketServer::handleConnection. Returns true when it took the socket
/// (and with it the ownership); false lets the request be answered as HTTP.
using UpgradeHook = std::function<bool(QTcpSocket *socket, const HttpRequest &head)>;

/// HTTP/1.1 on a QTcpServer: keep-alive, Content-Length and chunked request
/// bodies, "Expect: 100-continue", size limits and time-outs, one request at
/// a time per connection.
class HttpServer : public QObject {
    Q_OBJECT
public:
    explicit HttpServer(Dispatcher dispatcher, QObject *parent = nullptr);

    void setUpgradeHook(UpgradeHook hook);
    void setLimits(HttpLimits limits);

    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const;
    QString errorString() const;
    void close();

private:
    void acceptPending();

    QTcpServer m_server;
    Dispatcher m_dispatcher;
    UpgradeHook m_upgradeHook;
    HttpLimits m_limits;
};

} // namespace quenli::gateway::http
