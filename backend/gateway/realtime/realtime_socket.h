#pragma once

#include "gateway/realtime/channel.h"
#include "gateway/realtime/phoenix_message.h"
#include "gateway/realtime/realtime_context.h"
#include "gateway/realtime/realtime_token.h"
#include "gateway/realtime/wire_frame.h"
#include "gateway/realtime/wire_writers.h"

#include <QCoroTask>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QTimer>

#include <limits>
#include <memory>
#include <vector>

class QTcpSocket;
class QWebSocket;

namespace quenli::gateway::realtime {

using ChannelPtr = std::shared_ptr<Channel>;

/// One client connection: its joined channels and the protocol on them.
/// Frames are handled one after another in arrival order. Deletes itself
/// when the connection ends.
class RealtimeSocket : public QObject {
    Q_OBJECT
public:
    /// `wire` is the connection under `socket`, when known: frames encoded
    /// once for many sockets are written to it directly.
    RealtimeSocket(
        QWebSocket *socket, QTcpSocket *wire, Framing framing, TokenCheck connection, RealtimeContext &context);
    ~RealtimeSocket() override;

    const QHash<QString, ChannelPtr> &channels() const { return m_channels; }

    /// Whether `channel` is still joined here.
    bool holds(const ChannelPtr &channel) const;

    /// Sends a server push on `channel`. A channel whose token has expired is
    /// ended instead; false then.
    bool push(const ChannelPtr &channel, const QString &event, const QJsonObject &payload);

    /// As push(), with the message already encoded in this socket's framing
    /// and the time (seconds since the epoch) read once for many sockets. A
    /// frame for the writer threads goes to the connection's outbox, added
    /// to `handOver` when the writers are to be given it.
    bool pushEncoded(
        const ChannelPtr &channel, const EncodedFrame &frame, qint64 now, std::vector<WireWriters::Box> &handOver);

    Framing framing() const { return m_framing; }

    /// Fails a channel from the server's side (changes were lost): a "system"
    /// error, then phx_error, which Phoenix clients answer by rejoining; a
    /// phx_close would leave a stock client closed for good.
    void failChannel(const ChannelPtr &channel, const QString &reason);

    /// Ends a private channel its subscriber may no longer read.
    void revoke(const ChannelPtr &channel);

private:
    void onText(const QString &text);
    void onBinary(const QByteArray &frame);
    void enqueue(PhoenixMessage message);
    [[nodiscard]] QCoro::Task<> drain();
    [[nodiscard]] QCoro::Task<> handle(PhoenixMessage message);
    [[nodiscard]] QCoro::Task<> join(PhoenixMessage message);
    [[nodiscard]] QCoro::Task<> broadcast(ChannelPtr channel, PhoenixMessage message);
    [[nodiscard]] QCoro::Task<> updateToken(ChannelPtr channel, PhoenixMessage message);
    void heartbeat(const PhoenixMessage &message);
    void leave(const ChannelPtr &channel, const PhoenixMessage &message);

    /// Ends a channel from the server's side: a "system" error, then phx_close.
    void end(const ChannelPtr &channel, const QString &reason);
    void closeChannel(const ChannelPtr &channel);
    // Forgets the channel and tells its client with `event` (phx_close, phx_error).
    void dropChannel(const ChannelPtr &channel, const QString &event);
    bool expired(const ChannelPtr &channel) const;
    void endExpired();
    qint64 soonestExpiry() const;
    void scheduleExpiry();

    /// Whether a push on `channel` may go out; ends the channel when its token has expired.
    bool mayPush(const ChannelPtr &channel);
    void send(const PhoenixMessage &message);
    void sendFrame(const EncodedFrame &frame);
    /// Whether whole frames go out through the outbox now: connected, and
    /// nothing of the connection's own buffer left to write.
    bool throughOutbox() const;
    /// Moves what the kernel refused from the outbox into the connection's
    /// own buffer, in order, ahead of anything written after.
    void takeBackOutbox();
    bool overQueued() const;
    void replyError(const PhoenixMessage &request, const QString &reason);
    void drop(const QString &why);

    QWebSocket *m_socket;
    QPointer<QTcpSocket> m_wire;
    WireWriters::Box m_outbox; // null without a known wire
    Framing m_framing;
    TokenCheck m_connection; // the API key the socket connected with
    RealtimeContext &m_context;
    QHash<QString, ChannelPtr> m_channels;
    /// No channel here expires before this (seconds since the epoch); it may
    /// be earlier than any does.
    qint64 m_soonestExpiry = std::numeric_limits<qint64>::max();
    QQueue<PhoenixMessage> m_inbox;
    bool m_draining = false;
    bool m_dropped = false;
    bool m_wireWroteSinceHandOver = false;
    QTimer m_idle;
    QTimer m_expiry;
};

} // namespace quenli::gateway::realtime
