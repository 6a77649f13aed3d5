#include "gateway/http/http_connection_p.h"

#include "core/logging.h"

#include <QJsonObject>

#include <algorithm>

#include <sys/socket.h>

namespace quenli::gateway::http::detail {

namespace {

constexpr qint64 kSocketReadBufferBytes = 256 * 1024;

bool headerHasToken(const QByteArray &value, QByteArrayView token)
{
    for (const QByteArray &part : value.split(',')) {
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool isUpgradeRequest(const HttpRequest &head)
{
    return !head.header("upgrade").isEmpty() && headerHasToken(head.header("connection"), "upgrade");
}

} // namespace

HttpConnection::HttpConnection(QTcpSocket *socket, const Dispatcher &dispatcher, const UpgradeHook &upgradeHook,
    HttpLimits limits, std::shared_ptr<BodyBudget> budget, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_dispatcher(dispatcher)
    , m_upgradeHook(upgradeHook)
    , m_limits(limits)
    , m_budget(std::move(budget))
{
    m_socket->setParent(this);
    // Answers and real-time frames go out as written: with Nagle's algorithm a
    // frame written while an earlier one is unacknowledged waits for the peer's
    // delayed acknowledgement, some 40 ms.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Read from the network only as fast as requests are taken: a body the
    // server has not asked for yet stays in the peer's send window rather
    // than in this process.
    m_socket->setReadBufferSize(kSocketReadBufferBytes);
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpConnection::process);
    connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    m_deadline.setSingleShot(true);
    m_clock.start();
    connect(&m_deadline, &QTimer::timeout, this, &HttpConnection::onDeadline);
    awaitRequest();
    process();
}

HttpConnection::~HttpConnection()
{
    releaseReserved();
}

void HttpConnection::awaitRequest()
{
    // A fresh connection must send its head in time; a kept-alive one may sit
    // idle a while before its next request.
    armDeadline(m_servedOne ? Wait::NextRequest : Wait::Head);
}

void HttpConnection::armDeadline(Wait wait)
{
    m_wait = wait;
    setDeadline(wait == Wait::Head ? m_limits.headTimeoutMs : m_limits.idleTimeoutMs);
}

void HttpConnection::setDeadline(qint64 ms)
{
    // Moved, not restarted: a timer that would fire too early wakes, finds
    // time left and sets itself again, so requests in quick succession cost
    // no timer calls each.
    m_deadlineAt = m_clock.elapsed() + ms;
    if (!m_deadline.isActive() || m_firesAt > m_deadlineAt) {
        m_deadline.start(std::chrono::milliseconds(ms));
        m_firesAt = m_deadlineAt;
    }
}

void HttpConnection::onDeadline()
{
    if (!m_socket || m_state == State::Busy || m_state == State::Admitting)
        return;
    if (const qint64 left = m_deadlineAt - m_clock.elapsed(); left > 0) {
        m_deadline.start(std::chrono::milliseconds(left));
        m_firesAt = m_deadlineAt;
        return;
    }
    if (m_state == State::Closing) {
        m_socket->abort(); // the peer does not take the last answer either
        deleteLater();
        return;
    }
    // Nothing of a request yet: closed without an answer.
    if (m_wait == Wait::NextRequest || (m_buffer.isEmpty() && m_socket->bytesAvailable() == 0)) {
        m_state = State::Closing;
        m_socket->disconnectFromHost();
        setDeadline(m_limits.idleTimeoutMs);
        return;
    }
    fail(408, "Request timeout");
}

void HttpConnection::process()
{
    for (;;) {
        switch (m_state) {
        case State::Head:
            if (!readHead())
                return;
            break;
        case State::Body:
            if (!readFixedBody())
                return;
            break;
        case State::Chunks:
            if (!readChunkedBody())
                return;
            break;
        case State::Closing:
            if (m_socket && !m_keepAlive)
                m_socket->skip(m_socket->bytesAvailable());
            return;
        case State::Admitting:
        case State::Busy:
            return;
        }
    }
}

bool HttpConnection::readHead()
{
    // At a request boundary with nothing buffered, the head is only peeked, so
    // an upgrade can hand the untouched bytes on.
    const bool peeking = m_buffer.isEmpty();
    // Peeked at what has come, not at the most a head may take: a buffer of
    // that size for every request costs the allocator more than the parsing.
    const QByteArray available = peeking
        ? m_socket->peek(std::min<qint64>(m_socket->bytesAvailable(), m_limits.maxHeadBytes + 4))
        : m_buffer + m_socket->readAll();
    if (!peeking)
        m_buffer = available;
    if (!available.isEmpty() && m_wait == Wait::NextRequest)
        armDeadline(Wait::Head); // the next request has begun: its head is now on the clock
    const qsizetype end = available.indexOf("\r\n\r\n");
    if (end < 0) {
        if (available.size() > m_limits.maxHeadBytes)
            fail(431, "Request header is too large");
        return false;
    }
    const QByteArray head = available.left(end);
    if (peeking) {
        HttpRequest probe;
        bool http10 = false;
        if (parseRequestHead(head, probe, http10) && isUpgradeRequest(probe) && m_upgradeHook) {
            probe.peer = m_socket->peerAddress();
            QTcpSocket *socket = m_socket;
            releaseSocket();
            if (m_upgradeHook(socket, probe)) {
                m_deadline.stop();
                deleteLater();
                return false;
            }
            // Not taken: answer it as plain HTTP.
            m_socket = socket;
            m_socket->setParent(this);
            m_socket->setReadBufferSize(kSocketReadBufferBytes);
            connect(m_socket, &QTcpSocket::readyRead, this, &HttpConnection::process);
            connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        }
        m_socket->read(end + 4);
    } else {
        m_buffer.remove(0, end + 4);
    }
    return startRequest(head);
}

bool HttpConnection::startRequest(const QByteArray &head)
{
    m_request = HttpRequest {};
    bool http10 = false;
    if (!parseRequestHead(head, m_request, http10)) {
        fail(400, "Malformed request");
        return false;
    }
    m_request.peer = m_socket->peerAddress();
    const QByteArray connection = m_request.header("connection");
    m_keepAlive = http10 ? headerHasToken(connection, "keep-alive") : !headerHasToken(connection, "close");

    const BodyFraming framing = framingOf(m_request);
    switch (framing.kind) {
    case BodyFraming::Kind::Invalid:
        fail(400, framing.error);
        return false;
    case BodyFraming::Kind::Chunked:
        m_chunked = true;
        m_remaining = 0;
        m_chunks = ChunkedBodyDecoder(m_limits.maxBodyBytes);
        break;
    case BodyFraming::Kind::Length:
        if (framing.length > m_limits.maxBodyBytes) {
            fail(413, "Request body is too large");
            return false;
        }
        m_chunked = false;
        m_remaining = framing.length;
        break;
    case BodyFraming::Kind::None:
        m_chunked = false;
        m_remaining = 0;
        break;
    }
    if ((m_chunked || m_remaining > 0) && m_limits.admitHeads) {
        // Asked about before the body is read: a refused request costs its
        // sender the head alone, and the server no memory for the body.
        m_state = State::Admitting;
        m_deadline.stop();
        HttpRequest head = m_request;
        head.admission = true;
        admit(std::move(head));
        return false;
    }
    return beginBody();
}

QCoro::Task<> HttpConnection::admit(HttpRequest head)
{
    QPointer<HttpConnection> self(this);
    HttpResponse response;
    try {
        response = co_await m_dispatcher(std::move(head));
    } catch (const std::exception &error) {
        qCWarning(core::lcGatewayHttp).noquote() << "request check failed:" << QString::fromUtf8(error.what());
        response = HttpResponse::json(
            500, QJsonDocument(QJsonObject { { QStringLiteral("message"), QStringLiteral("Internal server error") } }));
    }
    if (!self || !m_socket || m_state != State::Admitting)
        co_return;
    if (response.status != 100) {
        // The body was never read, so nothing after it can be told apart.
        m_keepAlive = false;
        write(response, false);
        closeAfterAnswer();
        co_return;
    }
    if (beginBody())
        process();
}

bool HttpConnection::beginBody()
{
    if (!m_chunked && !reserve(m_remaining))
        return false;
    m_buffer.reserve(m_remaining);
    m_state = m_chunked ? State::Chunks : State::Body;
    if (m_chunked || m_remaining > 0) {
        if (m_request.header("expect").compare("100-continue", Qt::CaseInsensitive) == 0)
            m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        armDeadline(Wait::Body);
    }
    return true;
}

bool HttpConnection::reserve(qsizetype bytes)
{
    if (bytes <= 0)
        return true;
    if (!m_budget->take(bytes)) {
        fail(503, "The server is busy with other uploads; try again shortly");
        return false;
    }
    m_reserved += bytes;
    return true;
}

void HttpConnection::releaseReserved()
{
    if (m_reserved > 0)
        m_budget->give(m_reserved);
    m_reserved = 0;
}

bool HttpConnection::readFixedBody()
{
    if (m_buffer.size() < m_remaining) {
        const QByteArray more = m_socket->read(m_remaining - m_buffer.size());
        if (!more.isEmpty())
            armDeadline(Wait::Body); // a body may arrive slowly, but not stall
        m_buffer.append(more);
    }
    if (m_buffer.size() < m_remaining)
        return false;
    // Handed over rather than copied: a body may be tens of megabytes.
    if (m_buffer.size() == m_remaining) {
        m_request.body = std::move(m_buffer);
        m_buffer = QByteArray();
    } else {
        m_request.body = m_buffer.left(m_remaining);
        m_buffer.remove(0, m_remaining);
    }
    dispatch();
    return true;
}

bool HttpConnection::readChunkedBody()
{
    const QByteArray more = m_socket->readAll();
    if (!more.isEmpty())
        armDeadline(Wait::Body);
    m_buffer.append(more);
    // A chunked body has no length up front: it is held to the budget as it grows.
    constexpr qsizetype kStep = 1024 * 1024;
    const qsizetype held = m_buffer.size() + m_request.body.size();
    if (held > m_reserved && !reserve(std::max(kStep, held - m_reserved)))
        return false;
    switch (m_chunks.decode(m_buffer, m_request.body)) {
    case ChunkedBodyDecoder::Status::NeedMore:
        return false;
    case ChunkedBodyDecoder::Status::Malformed:
        fail(400, "Malformed chunk");
        return false;
    case ChunkedBodyDecoder::Status::TooLarge:
        fail(413, "Request body is too large");
        return false;
    case ChunkedBodyDecoder::Status::Done:
        break;
    }
    dispatch();
    return true;
}

void HttpConnection::dispatch()
{
    // The deadline runs on: while busy it is ignored, and the answer sets the next.
    m_state = State::Busy;
    serve(std::move(m_request));
}

QCoro::Task<> HttpConnection::serve(HttpRequest request)
{
    QPointer<HttpConnection> self(this);
    const bool headOnly = request.method == "HEAD";
    HttpResponse response;
    try {
        response = co_await m_dispatcher(std::move(request));
    } catch (const std::exception &error) {
        qCWarning(core::lcGatewayHttp).noquote() << "request failed:" << QString::fromUtf8(error.what());
        response = HttpResponse::json(
            500, QJsonDocument(QJsonObject { { QStringLiteral("message"), QStringLiteral("Internal server error") } }));
    }
    if (!self)
        co_return;
    releaseReserved();
    write(response, headOnly);
    if (!m_keepAlive) {
        m_state = State::Closing;
        m_socket->disconnectFromHost();
        setDeadline(m_limits.idleTimeoutMs);
        co_return;
    }
    m_state = State::Head;
    m_servedOne = true;
    awaitRequest();
    process();
}

void HttpConnection::write(const HttpResponse &response, bool headOnly)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto &[name, value] : response.headers) {
        if (name.compare("content-length", Qt::CaseInsensitive) != 0
            && name.compare("connection", Qt::CaseInsensitive) != 0)
            out += name + ": " + value + "\r\n";
    }
    const bool bodyless = response.status == 204 || response.status == 304 || response.status < 200;
    if (!bodyless)
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += m_keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    if (!bodyless && !headOnly)
        out += response.body;
    m_socket->write(out);
    // Out now rather than on the event loop's next turn, when the socket
    // would be found writable.
    m_socket->flush();
}

void HttpConnection::fail(int status, const QByteArray &message)
{
    releaseReserved();
    m_keepAlive = false;
    write(HttpResponse::json(
              status, QJsonDocument(QJsonObject { { QStringLiteral("message"), QString::fromUtf8(message) } })),
        false);
    closeAfterAnswer();
}

void HttpConnection::closeAfterAnswer()
{
    // The peer may still be sending what the answer refused: closing with
    // its bytes unread would reset the connection and could destroy the
    // answer before the peer reads it. So only our side is shut once the
    // answer is out, and what still comes is read and dropped until the
    // peer closes, or for the head time-out at most.
    m_state = State::Closing;
    m_buffer.clear();
    setDeadline(m_limits.headTimeoutMs);
    const auto shutWhenWritten = [this] {
        if (m_socket && m_socket->bytesToWrite() == 0 && m_socket->state() == QAbstractSocket::ConnectedState)
            ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
    };
    connect(m_socket, &QTcpSocket::bytesWritten, this, shutWhenWritten);
    shutWhenWritten();
    process();
}

void HttpConnection::releaseSocket()
{
    m_socket->setReadBufferSize(0); // whoever takes it reads as it likes
    disconnect(m_socket, nullptr, this, nullptr);
    m_socket->setParent(nullptr);
    m_socket = nullptr;
}

} // namespace quenli::gateway::http::detail
