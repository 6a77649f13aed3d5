#pragma once

#include "core/clock.h"
#include "core/error_zone.h"
#include "supabase/realtime_channel.h"
#include "supabase/realtime_message.h"
#include "supabase/web_socket_client.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <functional>

namespace quenli::supabase {

/// The real-time feed: one WebSocket (channel protocol 1.0.0) shared by every
/// channel of the process.
///
/// The socket opens when a channel subscribes and closes once no channel has
/// been left for a while. It is kept alive by heartbeats; a heartbeat still
/// unanswered when the next is due marks it dead. A lost socket reconnects
/// with backoff and every subscribed channel joins again with the current
/// access token.
class RealtimeClient : public QObject {
    Q_OBJECT

public:
    /// `endpoint` is the feed's address without "/websocket" (ws or wss).
    RealtimeClient(QUrl endpoint, QString anonKey, core::Timings timings, QObject *parent = nullptr);
    ~RealtimeClient() override;

    /// A new channel with topic "realtime:" + name; nothing is sent before
    /// its subscribe().
    RealtimeChannel *channel(const QString &name, ChannelOptions options = {});
    /// Leaves and forgets the channel: no callback of it runs after this
    /// returns, and it is deleted later. Safe from inside its own callbacks.
    void removeChannel(RealtimeChannel *channel);
    void removeAllChannels();
    QList<RealtimeChannel *> channels() const;

    /// The token channels join with and that joined channels are sent. A
    /// refusal whose reason contains "InvalidJWTToken" is only logged; any
    /// other goes to the error zone.
    void setAccessToken(const QString &token);
    QString accessToken() const { return m_token; }

    /// Where refused token updates and exceptions thrown by callbacks go
    /// (by default: a warning in the log). Must outlive the client.
    void setErrorZone(core::ErrorZone *zone);
    core::ErrorZone &errorZone() { return m_zone ? *m_zone : m_ownZone; }

    bool isConnected() const;
    /// A reconnect waiting out its back-off starts now.
    void reconnectNow();

signals:
    void connectedChanged(bool connected);
    /// The socket was lost, or did not open, while channels wanted it.
    void connectionFailed();

private:
    friend class RealtimeChannel;
    using ReplyHandler = std::function<void(const detail::PushResult &)>;

    struct PendingReply {
        ReplyHandler handler;
        QTimer *timer = nullptr;
    };

    QString nextRef();
    void send(const detail::PhoenixMessage &message);
    /// Sends `message` with a fresh ref (returned); `handler` hears the
    /// reply, the time-out or the loss of the socket.
    QString sendExpectingReply(detail::PhoenixMessage message, ReplyHandler handler);
    void settle(const QString &ref, const detail::PushResult &result);
    void cancelReply(const QString &ref);
    void tokenRefused(const QString &reason);
    const core::Timings &timings() const { return m_timings; }
    std::chrono::milliseconds backoff(int attempt) const;
    /// True when another live channel uses `channel`'s topic.
    bool topicShared(const RealtimeChannel *channel) const;

    void ensureConnected();
    void open();
    void onConnected();
    void onDisconnected();
    void onText(const QString &text);
    void onHeartbeat();
    void onIdle();

    QUrl m_endpoint;
    QString m_anonKey;
    core::Timings m_timings;
    QString m_token;
    core::ErrorZone m_ownZone;
    core::ErrorZone *m_zone = nullptr;
    WebSocketClient m_socket;
    QList<RealtimeChannel *> m_channels;
    QHash<QString, PendingReply> m_pending;
    quint64 m_ref = 0;
    QString m_heartbeatRef;
    QTimer m_heartbeat;
    QTimer m_connectTimeout;
    QTimer m_reconnect;
    QTimer m_idle;
    int m_reconnectAttempts = 0;
    bool m_open = false;
    bool m_closing = false;
};

} // namespace quenli::supabase
