/*
 * Speaks the client side of the WebSocket protocol directly over a TCP or TLS socket. open()
 * builds the upgrade request and starts the connection; arriving bytes gather in m_buffer, are
 * read first as the HTTP answer and then as frames, and finished text messages leave as a signal.
 * Slots may close or abort from within a signal, so the readers look at m_upgraded again after
 * emitting. Protocol faults pass through fail() into abort(), which resets the state and emits
 * disconnected() only when connected() was told before.
 */
#include "supabase/web_socket_client.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QUrl>
#if QT_CONFIG(ssl)
#include <QSslSocket>
#endif

namespace quenli::supabase {

namespace {

// RFC 6455 fixes this text; the server hashes it together with the client's key to prove that it
// understood the upgrade.
constexpr char kAcceptGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
constexpr qsizetype kMaxHandshakeBytes = 16 * 1024;

enum CloseCode : quint16 {
    NormalClosure = 1000,
    ProtocolError = 1002,
    UnsupportedData = 1003,
    InvalidPayload = 1007,
    MessageTooBig = 1009,
};

// Serves both the handshake key and the frame masks, which must be unpredictable, hence the system
// generator.
QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(QRandomGenerator::system()->bounded(256));
    return bytes;
}

// The code goes high byte first: 1000 (0x03E8) becomes the bytes 03 E8.
QByteArray closePayload(quint16 code)
{
    const char bytes[] = { char(code >> 8), char(code & 0xFF) };
    return QByteArray(bytes, 2);
}

/// The header's value from a response head, by case-insensitive name.
QByteArray headerValue(const QList<QByteArray> &lines, QByteArrayView name)
{
    // The head was split at '\n', so trimming also removes the '\r' left on each value. The first
    // match wins, and a missing header gives an empty value.
    for (const QByteArray &line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

} // namespace

WebSocketClient::WebSocketClient(QObject *parent)
    : QObject(parent)
{
    // Bounds the closing state: if the TCP connection has not ended after 3 seconds, abort() ends
    // it.
    m_closeWait.setSingleShot(true);
    m_closeWait.setInterval(3000);
    connect(&m_closeWait, &QTimer::timeout, this, &WebSocketClient::abort);
}

WebSocketClient::~WebSocketClient()
{
    // The signals are cut first, so that aborting the socket cannot call back into an object being
    // destroyed. No disconnected() is emitted here.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void WebSocketClient::open(const QNetworkRequest &request)
{
    if (m_state != QAbstractSocket::UnconnectedState)
        return;
    const QUrl url = request.url();
    const bool secure = url.scheme() == QLatin1String("wss");
    m_error.clear();
    if (!secure && url.scheme() != QLatin1String("ws")) {
        // No signal tells of this refusal: the state stays unconnected and only errorString()
        // shows it.
        m_error = QStringLiteral("Unsupported WebSocket scheme: ") + url.scheme();
        return;
    }
    // abort() leaves m_closeSent as it was, so it must be cleared here, or the new connection
    // would never send a close frame.
    m_upgraded = false;
    m_closeSent = false;
    m_inMessage = false;
    m_buffer.clear();
    m_message.clear();

    // 16 random bytes make a 24-character key. The matching answer is worked out now and compared
    // in readHandshake().
    const QByteArray key = randomBytes(16).toBase64();
    m_expectedAccept = QCryptographicHash::hash(key + kAcceptGuid, QCryptographicHash::Sha1).toBase64();
    const quint16 port = quint16(url.port(secure ? 443 : 80));
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // QUrl gives an IPv6 host without brackets, but the Host header needs them: "::1" with port
    // 8080 becomes "[::1]:8080".
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() != -1)
        host += ':' + QByteArray::number(port);
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();

    m_handshakeRequest = "GET " + target + " HTTP/1.1\r\nHost: " + host
        + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key
        + "\r\nSec-WebSocket-Version: 13\r\n";
    for (const QByteArray &name : request.rawHeaderList())
        m_handshakeRequest += name + ": " + request.rawHeader(name) + "\r\n";
    m_handshakeRequest += "\r\n";

    setState(QAbstractSocket::ConnectingState);
    if (secure) {
#if QT_CONFIG(ssl)
        auto *socket = new QSslSocket;
        m_socket.reset(socket);
        // Waits for encrypted() rather than connected(), so the upgrade request is written only
        // after the TLS handshake.
        connect(socket, &QSslSocket::encrypted, this, &WebSocketClient::onTcpConnected);
        socket->connectToHostEncrypted(url.host(), port);
#else
        m_error = QStringLiteral("This build has no TLS for wss:// addresses");
        setState(QAbstractSocket::UnconnectedState);
        return;
#endif
    } else {
        m_socket = std::make_unique<QTcpSocket>();
        connect(m_socket.get(), &QTcpSocket::connected, this, &WebSocketClient::onTcpConnected);
    }
    QAbstractSocket *socket = m_socket.get();
    connect(socket, &QAbstractSocket::readyRead, this, &WebSocketClient::onReadable);
    connect(socket, &QAbstractSocket::disconnected, this, &WebSocketClient::onTcpGone);
    connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket] {
        // A reason already noted, such as the server's close code, says more than the socket's own
        // text and is kept.
        if (m_error.isEmpty())
            m_error = socket->errorString();
        // A refused or failed connection never reports a disconnection.
        if (socket->state() == QAbstractSocket::UnconnectedState)
            onTcpGone();
    });
    if (!secure)
        m_socket->connectToHost(url.host(), port);
}

void WebSocketClient::close()
{
    if (m_state == QAbstractSocket::UnconnectedState || m_state == QAbstractSocket::ClosingState)
        return;
    // Before the upgrade the peer does not speak frames yet, so there is nothing to close
    // politely.
    if (!m_upgraded) {
        abort();
        return;
    }
    sendFrame(Close, closePayload(NormalClosure));
    m_closeSent = true;
    m_upgraded = false;
    setState(QAbstractSocket::ClosingState);
    // As Qt's client does: the TCP connection ends once the close frame is
    // written, without waiting for the peer's answer.
    m_closeWait.start();
    // The timer is already running at this point, so if the socket ends at once, abort() can stop
    // it.
    m_socket->disconnectFromHost();
}

void WebSocketClient::abort()
{
    m_closeWait.stop();
    // Clearing the flag before any signal keeps it to one disconnected() for each connected(),
    // even if a slot calls abort() again.
    const bool wasConnected = m_connected;
    m_connected = false;
    if (m_socket) {
        // The socket may be the sender of the signal being handled: it goes
        // once control has left it.
        QAbstractSocket *socket = m_socket.release();
        // Without this, the socket's own abort would report back through onTcpGone().
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    m_upgraded = false;
    m_inMessage = false;
    m_buffer.clear();
    m_message.clear();
    setState(QAbstractSocket::UnconnectedState);
    // By now the state is unconnected, so a slot may call open() straight away; m_error is kept
    // for it to read.
    if (wasConnected)
        emit disconnected();
}

void WebSocketClient::sendTextMessage(const QString &message)
{
    // Text sent in any other state is dropped without an error or a queue.
    if (m_state == QAbstractSocket::ConnectedState)
        sendFrame(Text, message.toUtf8());
}

void WebSocketClient::setState(QAbstractSocket::SocketState state)
{
    if (state == m_state)
        return;
    // Stored before the signal, so slots that ask state() or send see the new value.
    m_state = state;
    emit stateChanged(state);
}

void WebSocketClient::onTcpConnected()
{
    m_socket->write(m_handshakeRequest);
}

void WebSocketClient::onTcpGone()
{
    if (m_socket)
        abort();
}

void WebSocketClient::onReadable()
{
    if (!m_socket)
        return;
    m_buffer += m_socket->readAll();
    // The first frames may arrive in the same read as the upgrade answer, so a finished handshake
    // goes straight on to them.
    if (!m_upgraded && !readHandshake())
        return;
    readFrames();
}

bool WebSocketClient::readHandshake()
{
    // False means either that the head is incomplete and more bytes are awaited, or that fail()
    // has already ended the connection.
    const qsizetype end = m_buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        if (m_buffer.size() > kMaxHandshakeBytes)
            fail(ProtocolError, QStringLiteral("The server's upgrade answer is too long"));
        return false;
    }
    const QList<QByteArray> lines = m_buffer.left(end).split('\n');
    const QList<QByteArray> status = lines.first().trimmed().split(' ');
    if (status.size() < 2 || !status.at(0).startsWith("HTTP/1.") || status.at(1) != "101") {
        fail(ProtocolError,
            QStringLiteral("The server refused the WebSocket upgrade: ")
                + QString::fromLatin1(lines.first().trimmed()));
        return false;
    }
    // Connection may hold a list such as "keep-alive, Upgrade", so it is searched; the accept
    // value must match exactly.
    if (headerValue(lines, "upgrade").compare("websocket", Qt::CaseInsensitive) != 0
        || !headerValue(lines, "connection").toLower().contains("upgrade")
        || headerValue(lines, "sec-websocket-accept") != m_expectedAccept) {
        fail(ProtocolError, QStringLiteral("The server's WebSocket upgrade answer is not valid"));
        return false;
    }
    m_buffer.remove(0, end + 4);
    // Both flags are set before the signals, so a slot of connected() can already send or close.
    m_upgraded = true;
    m_connected = true;
    setState(QAbstractSocket::ConnectedState);
    emit connected();
    // A receiver may have ended the connection.
    return m_upgraded;
}

bool WebSocketClient::readFrames()
{
    // Each pass takes one whole frame: 81 05 starts a final text frame of 5 bytes. An incomplete
    // frame stays in the buffer, and its header is read again when more bytes come.
    while (m_upgraded && m_buffer.size() >= 2) {
        const auto *bytes = reinterpret_cast<const quint8 *>(m_buffer.constData());
        const bool final = bytes[0] & 0x80;
        const quint8 opcode = bytes[0] & 0x0F;
        // These bits have meaning only for extensions, and the upgrade request built by open()
        // offers none.
        if (bytes[0] & 0x70) {
            fail(ProtocolError, QStringLiteral("The server sent a frame with reserved bits set"));
            return false;
        }
        if (bytes[1] & 0x80) {
            fail(ProtocolError, QStringLiteral("The server sent a masked frame"));
            return false;
        }
        // Lengths to 125 stand in the second byte; 126 announces two more length bytes and 127
        // eight, high byte first. So 126, 01, 00 means 256.
        qsizetype header = 2;
        quint64 length = bytes[1] & 0x7F;
        if (length == 126) {
            header = 4;
            if (m_buffer.size() < header)
                return true;
            length = (quint64(bytes[2]) << 8) | bytes[3];
        } else if (length == 127) {
            header = 10;
            if (m_buffer.size() < header)
                return true;
            length = 0;
            for (int i = 2; i < 10; ++i)
                length = (length << 8) | bytes[i];
        }
        // Checked while still unsigned and before waiting for the payload, so a huge length
        // neither turns negative in the casts below nor makes the buffer grow.
        if (length > quint64(kMaxMessageBytes)) {
            fail(MessageTooBig, QStringLiteral("The server sent a message too large to take"));
            return false;
        }
        if (m_buffer.size() < header + qsizetype(length))
            return true;
        // The frame leaves the buffer before it is handled, because handling may run slots or
        // abort(), which clears the buffer.
        QByteArray payload = m_buffer.mid(header, qsizetype(length));
        m_buffer.remove(0, header + qsizetype(length));
        if (!handleFrame(opcode, final, std::move(payload)))
            return false;
    }
    return m_upgraded;
}

bool WebSocketClient::handleFrame(quint8 opcode, bool final, QByteArray payload)
{
    // Control frames may come between the fragments of a message, so this branch leaves m_message
    // and m_inMessage alone.
    if (opcode & 0x8) {
        if (!final || payload.size() > 125) {
            fail(ProtocolError, QStringLiteral("The server sent a fragmented or oversized control frame"));
            return false;
        }
        switch (opcode) {
        case Close: {
            // 03 E9 reads as 1001; a payload too short for a code counts as a normal closure.
            const quint16 code = payload.size() >= 2 ? quint16((quint8(payload.at(0)) << 8) | quint8(payload.at(1)))
                                                     : quint16(NormalClosure);
            if (code != NormalClosure && m_error.isEmpty())
                m_error = QStringLiteral("The server closed the connection (%1 %2)")
                              .arg(code)
                              .arg(QString::fromUtf8(payload.mid(2)));
            if (!m_closeSent) {
                sendFrame(Close, closePayload(code));
                m_closeSent = true;
            }
            setState(QAbstractSocket::ClosingState);
            m_upgraded = false;
            // The server ends the TCP connection; the wait ends it otherwise.
            m_closeWait.start();
            return false;
        }
        case Ping:
            sendFrame(Pong, payload);
            return true;
        case Pong:
            return true;
        default:
            fail(ProtocolError, QStringLiteral("The server sent an unknown control frame"));
            return false;
        }
    }
    if (opcode == Binary) {
        fail(UnsupportedData, QStringLiteral("The server sent a binary message"));
        return false;
    }
    if (opcode == Text) {
        if (m_inMessage) {
            fail(ProtocolError, QStringLiteral("The server began a message inside another"));
            return false;
        }
        m_message = std::move(payload);
        m_inMessage = true;
    } else if (opcode == Continuation) {
        if (!m_inMessage) {
            fail(ProtocolError, QStringLiteral("The server continued a message it never began"));
            return false;
        }
        // readFrames() limits single frames only; the sum needs its own check, as 40 MiB followed
        // by 30 MiB passes there but exceeds 64 MiB.
        if (m_message.size() + payload.size() > kMaxMessageBytes) {
            fail(MessageTooBig, QStringLiteral("The server sent a message too large to take"));
            return false;
        }
        m_message += payload;
    } else {
        fail(ProtocolError, QStringLiteral("The server sent an unknown frame"));
        return false;
    }
    if (!final)
        return true;
    m_inMessage = false;
    // Only the whole message is decoded, since a fragment may end inside a character. Stateless
    // makes a sequence cut off at the end an error. The conversion runs on assignment to the
    // QString, so it must come before the clear and hasError().
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(m_message);
    m_message.clear();
    if (decoder.hasError()) {
        fail(InvalidPayload, QStringLiteral("The server sent a text message that is not UTF-8"));
        return false;
    }
    emit textMessageReceived(text);
    return m_upgraded;
}

void WebSocketClient::sendFrame(Opcode opcode, const QByteArray &payload)
{
    if (!m_socket)
        return;
    QByteArray frame;
    // 14 is the largest header: 2 bytes, 8 of length and 4 of mask.
    frame.reserve(payload.size() + 14);
    frame.append(char(0x80 | opcode));
    const qsizetype size = payload.size();
    // Here 0x80 is the mask bit. A payload of 300 bytes gives FE 01 2C.
    if (size < 126) {
        frame.append(char(0x80 | size));
    } else if (size <= 0xFFFF) {
        frame.append(char(0x80 | 126));
        frame.append(char(size >> 8));
        frame.append(char(size & 0xFF));
    } else {
        frame.append(char(0x80 | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.append(char((quint64(size) >> shift) & 0xFF));
    }
    // Client frames are always masked (RFC 6455, 5.3).
    const QByteArray mask = randomBytes(4);
    frame.append(mask);
    const qsizetype start = frame.size();
    frame.append(payload);
    // The four mask bytes repeat, so payload byte 4 uses mask byte 0 again.
    for (qsizetype i = 0; i < size; ++i)
        frame[start + i] = char(frame.at(start + i) ^ mask.at(i % 4));
    m_socket->write(frame);
}

void WebSocketClient::fail(quint16 closeCode, const QString &error)
{
    m_error = error;
    if (m_upgraded && !m_closeSent && m_socket) {
        sendFrame(Close, closePayload(closeCode));
        m_closeSent = true;
        // abort() discards unsent bytes, so the close frame is pushed out first as far as the
        // socket takes it.
        m_socket->flush();
    }
    abort();
}

} // namespace quenli::supabase
