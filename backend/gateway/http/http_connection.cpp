#include "gateway/http/http_connection_p.h"

#include "core/logging.h"

#include <QJsonObject>

namespace quenli::gateway::http::detail {

namespace {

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
    HttpLimits limits, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_dispatcher(dispatcher)
    , m_upgradeHook(upgradeHook)
    , m_limits(limits)
{
    m_socket->setParent(this);
    // Answers and real-time frames go out as written: with Nagle's algorithm a
    // frame written while an earlier one is unacknowledged waits for the peer's
    // delayed acknowledgement, some 40 ms.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpConnection::process);
    connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &HttpConnection::onDeadline);
    awaitRequest();
    process();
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
    m_deadline.start(wait == Wait::Head ? m_limits.headTimeoutMs : m_limits.idleTimeoutMs);
}

void HttpConnection::onDeadline()
{
    if (!m_socket || m_state == State::Busy)
        return;
    if (m_state == State::Closing) {
        m_socket->abort(); // the peer does not take the last answer either
        deleteLater();
        return;
    }
    // Nothing of a request yet: closed without an answer.
    if (m_wait == Wait::NextRequest || (m_buffer.isEmpty() && m_socket->bytesAvailable() == 0)) {
        m_state = State::Closing;
        m_socket->disconnectFromHost();
        m_deadline.start(m_limits.idleTimeoutMs);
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
        case State::Busy:
        case State::Closing:
            return;
        }
    }
}

bool HttpConnection::readHead()
{
    // At a request boundary with nothing buffered, the head is only peeked, so
    // an upgrade can hand the untouched bytes on.
    const bool peeking = m_buffer.isEmpty();
    const QByteArray available = peeking ? m_socket->peek(m_limits.maxHeadBytes + 4) : m_buffer + m_socket->readAll();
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

    const QByteArray transferEncoding = m_request.header("transfer-encoding");
    const QByteArray length = m_request.header("content-length");
    if (!transferEncoding.isEmpty()) {
        if (!headerHasToken(transferEncoding, "chunked")) {
            fail(501, "Unsupported transfer encoding");
            return false;
        }
        m_state = State::Chunks;
        m_chunks = ChunkedBodyDecoder(m_limits.maxBodyBytes);
    } else if (!length.isEmpty()) {
        bool ok = false;
        m_remaining = length.toLongLong(&ok);
        if (!ok || m_remaining < 0) {
            fail(400, "Invalid Content-Length");
            return false;
        }
        if (m_remaining > m_limits.maxBodyBytes) {
            fail(413, "Request body is too large");
            return false;
        }
        m_state = State::Body;
    } else {
        m_remaining = 0;
        m_state = State::Body;
    }
    if (m_state != State::Body || m_remaining > 0) {
        if (m_request.header("expect").compare("100-continue", Qt::CaseInsensitive) == 0)
            m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        armDeadline(Wait::Body);
    }
    return true;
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
    m_request.body = m_buffer.left(m_remaining);
    m_buffer.remove(0, m_remaining);
    dispatch();
    return true;
}

bool HttpConnection::readChunkedBody()
{
    const QByteArray more = m_socket->readAll();
    if (!more.isEmpty())
        armDeadline(Wait::Body);
    m_buffer.append(more);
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
    m_deadline.stop();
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
    write(response, headOnly);
    if (!m_keepAlive) {
        m_state = State::Closing;
        m_socket->disconnectFromHost();
        m_deadline.start(m_limits.idleTimeoutMs);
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
}

void HttpConnection::fail(int status, const QByteArray &message)
{
    m_keepAlive = false;
    m_state = State::Closing;
    write(HttpResponse::json(
              status, QJsonDocument(QJsonObject { { QStringLiteral("message"), QString::fromUtf8(message) } })),
        false);
    m_socket->disconnectFromHost();
    m_deadline.start(m_limits.idleTimeoutMs);
}

void HttpConnection::releaseSocket()
{
    disconnect(m_socket, nullptr, this, nullptr);
    m_socket->setParent(nullptr);
    m_socket = nullptr;
}

} // namespace quenli::gateway::http::detail
