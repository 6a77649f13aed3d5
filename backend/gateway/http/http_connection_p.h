#pragma once

#include "gateway/http/http_server.h"
#include "gateway/http/request_parser.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace quenli::gateway::http::detail {

/// Offers each accepted descriptor to `take` first; what it refuses becomes
/// a pending connection as usual.
class Listener : public QTcpServer {
public:
    std::function<bool(qintptr)> take;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        if (!take || !take(descriptor))
            QTcpServer::incomingConnection(descriptor);
    }
};

/// One client connection: reads requests, hands them to the dispatcher and
/// writes the answers in order.
class HttpConnection : public QObject {
    Q_OBJECT
public:
    HttpConnection(QTcpSocket *socket, const Dispatcher &dispatcher, const UpgradeHook &upgradeHook, HttpLimits limits,
        QObject *parent);

private:
    enum class State { Head, Body, Chunks, Busy, Closing };
    // What the deadline waits for: a next request to begin, a head to end, or
    // more of a body.
    enum class Wait { NextRequest, Head, Body };

    void process();
    bool readHead();
    bool startRequest(const QByteArray &head);
    bool readFixedBody();
    bool readChunkedBody();
    void dispatch();
    // Started unawaited: a failed request becomes a 500 reply.
    QCoro::Task<> serve(HttpRequest request);
    void write(const HttpResponse &response, bool headOnly);
    void fail(int status, const QByteArray &message);
    void releaseSocket();
    void awaitRequest();
    void armDeadline(Wait wait);
    void onDeadline();

    QTcpSocket *m_socket;
    Dispatcher m_dispatcher;
    UpgradeHook m_upgradeHook;
    HttpLimits m_limits;

    State m_state = State::Head;
    QByteArray m_buffer; // bytes read past the current position
    HttpRequest m_request;
    qsizetype m_remaining = 0; // of a Content-Length body
    ChunkedBodyDecoder m_chunks;
    bool m_keepAlive = true;
    bool m_servedOne = false;
    Wait m_wait = Wait::Head;
    QTimer m_deadline;
};

} // namespace quenli::gateway::http::detail
