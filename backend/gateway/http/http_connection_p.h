#pragma once

#include "gateway/http/http_server.h"
#include "gateway/http/request_parser.h"

#include <QPointer>

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>
#include <atomic>
#include <memory>

namespace quenli::gateway::http::detail {

/// The bytes of request bodies held at once by every connection of one
/// server, whichever thread each runs on.
class BodyBudget {
public:
    explicit BodyBudget(qsizetype limit)
        : m_limit(limit)
    {
    }
    /// Takes `bytes` from what is left; false (nothing taken) when too few are.
    bool take(qsizetype bytes)
    {
        qsizetype used = m_used.load();
        do {
            if (bytes > m_limit - used)
                return false;
        } while (!m_used.compare_exchange_weak(used, used + bytes));
        return true;
    }
    void give(qsizetype bytes) { m_used.fetch_sub(bytes); }

private:
    const qsizetype m_limit;
    std::atomic<qsizetype> m_used { 0 };
};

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
        std::shared_ptr<BodyBudget> budget, QObject *parent);
    ~HttpConnection() override;

private:
    enum class State { Head, Admitting, Body, Chunks, Busy, Closing };
    // What the deadline waits for: a next request to begin, a head to end, or
    // more of a body.
    enum class Wait { NextRequest, Head, Body };

    void process();
    bool readHead();
    bool startRequest(const QByteArray &head);
    // Asks the dispatcher about the head before the body is read.
    QCoro::Task<> admit(HttpRequest head);
    bool beginBody();
    // Holds `bytes` more of the budget for the body being read; false (and
    // the request answered 503) when the server holds too much already.
    bool reserve(qsizetype bytes);
    void releaseReserved();
    bool readFixedBody();
    bool readChunkedBody();
    void dispatch();
    // Started unawaited: a failed request becomes a 500 reply.
    QCoro::Task<> serve(HttpRequest request);
    void write(const HttpResponse &response, bool headOnly);
    void fail(int status, const QByteArray &message);
    void closeAfterAnswer();
    void releaseSocket();
    void awaitRequest();
    void armDeadline(Wait wait);
    void setDeadline(qint64 ms);
    void onDeadline();

    QTcpSocket *m_socket;
    Dispatcher m_dispatcher;
    UpgradeHook m_upgradeHook;
    HttpLimits m_limits;
    std::shared_ptr<BodyBudget> m_budget;
    qsizetype m_reserved = 0; // of the budget, for the body in hand

    State m_state = State::Head;
    QByteArray m_buffer; // bytes read past the current position
    HttpRequest m_request;
    qsizetype m_remaining = 0; // of a Content-Length body
    bool m_chunked = false;
    ChunkedBodyDecoder m_chunks;
    bool m_keepAlive = true;
    bool m_servedOne = false;
    Wait m_wait = Wait::Head;
    QTimer m_deadline;
    QElapsedTimer m_clock; // since the connection began
    qint64 m_deadlineAt = 0; // on m_clock, ms
    qint64 m_firesAt = 0; // when the running timer fires, on m_clock
};

} // namespace quenli::gateway::http::detail
