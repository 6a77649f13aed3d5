#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>
#include <QTimer>

#include <memory>

namespace quenli::supabase {

/// A WebSocket client (RFC 6455) over Qt Network for the real-time feed: the
/// calls and signals of QWebSocket that the feed uses. ws:// over TCP, wss://
/// over TLS with the platform's certificate checks; the TLS backend is
/// loaded only for a wss:// address (QWebSocket loads it for any). Text messages only; pings are
/// answered, binary messages are refused as the feed never sends them.
class WebSocketClient : public QObject {
    Q_OBJECT
public:
    explicit WebSocketClient(QObject *parent = nullptr);
    ~WebSocketClient() override;

    /// Connects to the request's ws:// or wss:// URL, sending its raw headers
    /// with the upgrade request.
    void open(const QNetworkRequest &request);
    /// Ends the connection with a normal close frame, then the TCP connection
    /// once that is written.
    void close();
    /// Drops the connection at once.
    void abort();
    void sendTextMessage(const QString &message);

    QAbstractSocket::SocketState state() const { return m_state; }
    QString errorString() const { return m_error; }

    /// A message larger than this ends the connection.
    static constexpr qint64 kMaxMessageBytes = 64 * 1024 * 1024;

signals:
    void connected();
    void disconnected();
    void stateChanged(QAbstractSocket::SocketState state);
    void textMessageReceived(const QString &message);

private:
    enum Opcode : quint8 { Continuation = 0x0, Text = 0x1, Binary = 0x2, Close = 0x8, Ping = 0x9, Pong = 0xA };

    void setState(QAbstractSocket::SocketState state);
    void onTcpConnected();
    void onReadable();
    void onTcpGone();
    bool readHandshake();
    bool readFrames();
    bool handleFrame(quint8 opcode, bool final, QByteArray payload);
    void sendFrame(Opcode opcode, const QByteArray &payload);
    /// Ends the connection after a protocol fault, telling the peer why.
    void fail(quint16 closeCode, const QString &error);

    std::unique_ptr<QAbstractSocket> m_socket;
    QAbstractSocket::SocketState m_state = QAbstractSocket::UnconnectedState;
    QString m_error;
    QByteArray m_handshakeRequest;
    QByteArray m_expectedAccept;
    // Frames flow (from the upgrade until a close frame or a fault).
    bool m_upgraded = false;
    // Told as connected, so a disconnection is told too.
    bool m_connected = false;
    bool m_closeSent = false;
    QByteArray m_buffer;
    // A fragmented text message being put together.
    QByteArray m_message;
    bool m_inMessage = false;
    QTimer m_closeWait;
};

} // namespace quenli::supabase
