/*
 * Runs one WebSocket for a set of channels and turns its events into calls on them. Outgoing
 * messages pass through send(), and those that need an answer are first stored in m_pending under
 * their ref. Incoming text enters at onText(), which hands replies to settle() by ref and other
 * messages to the channels with that topic. Failed connects, lost links and planned closes all end
 * in onDisconnected(), which decides whether to reconnect. Loops that call into channels or
 * handlers walk a copy, because those calls may change the lists.
 */
#include "supabase/realtime_client.h"

#include "core/errors.h"
#include "core/logging.h"
#include "core/secret_mask.h"

#include <QNetworkRequest>

namespace quenli::supabase {

using detail::PhoenixMessage;
using detail::PushResult;

RealtimeClient::RealtimeClient(QUrl endpoint, QString anonKey, core::Timings timings, QObject *parent)
    : QObject(parent)
    , m_endpoint(std::move(endpoint))
    , m_anonKey(std::move(anonKey))
    , m_timings(timings)
    , m_token(m_anonKey)
    , m_ownZone([](std::exception_ptr error) {
        qCWarning(core::lcSupabaseRealtime).noquote() << core::maskSecrets(core::ErrorZone::formatUnhandled(error));
    })
{
    m_heartbeat.setInterval(m_timings.realtimeHeartbeat);
    connect(&m_heartbeat, &QTimer::timeout, this, &RealtimeClient::onHeartbeat);
    m_connectTimeout.setSingleShot(true);
    m_connectTimeout.setInterval(m_timings.realtimePushTimeout);
    connect(&m_connectTimeout, &QTimer::timeout, this, [this] {
        qCInfo(core::lcSupabaseRealtime) << "Connecting timed out";
        // No retry is scheduled here: it follows from onDisconnected() once the socket reports
        // UnconnectedState.
        m_socket.abort();
    });
    m_reconnect.setSingleShot(true);
    connect(&m_reconnect, &QTimer::timeout, this, &RealtimeClient::open);
    m_idle.setSingleShot(true);
    m_idle.setInterval(m_timings.realtimeIdleDisconnect);
    connect(&m_idle, &QTimer::timeout, this, &RealtimeClient::onIdle);

    connect(&m_socket, &WebSocketClient::connected, this, &RealtimeClient::onConnected);
    connect(&m_socket, &WebSocketClient::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        // Watching the state also catches an attempt that failed before it ever connected.
        if (state == QAbstractSocket::UnconnectedState)
            onDisconnected();
    });
    connect(&m_socket, &WebSocketClient::textMessageReceived, this, &RealtimeClient::onText);
}

RealtimeClient::~RealtimeClient()
{
    // Must come before abort(), or the state change would run onDisconnected() on a client being
    // destroyed, emitting signals and arming a reconnect.
    QObject::disconnect(&m_socket, nullptr, this, nullptr);
    m_socket.abort();
    const QList<RealtimeChannel *> channels = m_channels;
    m_channels.clear();
    for (RealtimeChannel *channel : channels)
        channel->teardown();
    // Ends the sends still awaiting an acknowledgement.
    const QStringList refs = m_pending.keys();
    for (const QString &ref : refs)
        settle(ref, PushResult { PushResult::Kind::Dropped, {} });
    // Deleted last, since the handlers settled above may still refer to their channels.
    qDeleteAll(channels);
}

// Does not look for an existing channel: two calls with the same name give two channels sharing
// one topic.
RealtimeChannel *RealtimeClient::channel(const QString &name, ChannelOptions options)
{
    auto *created = new RealtimeChannel(*this, name, options);
    m_channels.append(created);
    m_idle.stop();
    return created;
}

void RealtimeClient::removeChannel(RealtimeChannel *channel)
{
    // Makes null, a foreign channel or a second removal a no-op.
    if (!channel || !m_channels.contains(channel))
        return;
    m_channels.removeAll(channel);
    const bool joined
        = channel->m_state == RealtimeChannel::State::Joining || channel->m_state == RealtimeChannel::State::Joined;
    // A newer channel of the same topic holds the server's join; leaving would end it.
    if (joined && m_open && !topicShared(channel))
        send(PhoenixMessage { channel->topic(), QStringLiteral("phx_leave"), {}, nextRef(), channel->m_joinRef });
    channel->teardown();
    // Deferred because the caller may be one of this channel's own callbacks, still on the stack.
    channel->deleteLater();
    if (m_channels.isEmpty())
        m_idle.start();
}

void RealtimeClient::removeAllChannels()
{
    const QList<RealtimeChannel *> channels = m_channels;
    for (RealtimeChannel *channel : channels)
        removeChannel(channel);
}

QList<RealtimeChannel *> RealtimeClient::channels() const
{
    return m_channels;
}

void RealtimeClient::setAccessToken(const QString &token)
{
    if (token == m_token)
        return;
    // Stored before the loop so that channels reading accessToken() while being notified get the
    // new value.
    m_token = token;
    const QList<QPointer<RealtimeChannel>> channels(m_channels.cbegin(), m_channels.cend());
    for (const QPointer<RealtimeChannel> &channel : channels) {
        if (channel && !channel->m_removed)
            channel->onTokenChanged();
    }
}

void RealtimeClient::setErrorZone(core::ErrorZone *zone)
{
    m_zone = zone;
}

bool RealtimeClient::isConnected() const
{
    return m_open;
}

QString RealtimeClient::nextRef()
{
    // One counter serves heartbeats, leaves and pushes alike, so refs do not collide in m_pending;
    // the first is "1".
    return QString::number(++m_ref);
}

void RealtimeClient::send(const PhoenixMessage &message)
{
    // Drops the message silently while closed; a caller that needs the outcome goes through
    // sendExpectingReply().
    if (!m_open)
        return;
    qCDebug(core::lcSupabaseRealtime).noquote()
        << QStringLiteral("Sending ") + message.event + QLatin1Char(' ') + message.topic;
    m_socket.sendTextMessage(message.encode());
}

QString RealtimeClient::sendExpectingReply(PhoenixMessage message, ReplyHandler handler)
{
    if (message.ref.isEmpty())
        message.ref = nextRef();
    const QString ref = message.ref;
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, ref] { settle(ref, PushResult { PushResult::Kind::Timeout, {} }); });
    // Registered before sending, so a socket loss during send() still finds the entry and settles
    // it as Dropped.
    m_pending.insert(ref, PendingReply { std::move(handler), timer });
    if (m_open) {
        timer->start(m_timings.realtimePushTimeout);
        send(message);
    } else {
        // Deferred to the event loop so the caller has received the ref before its handler runs.
        QTimer::singleShot(0, this, [this, ref] { settle(ref, PushResult { PushResult::Kind::Dropped, {} }); });
    }
    return ref;
}

void RealtimeClient::settle(const QString &ref, const PushResult &result)
{
    const auto found = m_pending.constFind(ref);
    if (found == m_pending.cend())
        return;
    // Copied and erased before the handler runs, because the handler may push or cancel and so
    // alter the hash. This also means a ref settles at most once. The timer gets deleteLater()
    // since its own timeout may be what called us.
    const PendingReply pending = *found;
    m_pending.erase(found);
    pending.timer->deleteLater();
    pending.handler(result);
}

// Forgets the push without calling its handler; a late reply then finds no entry in settle() and
// is ignored.
void RealtimeClient::cancelReply(const QString &ref)
{
    const auto found = m_pending.constFind(ref);
    if (found == m_pending.cend())
        return;
    found->timer->deleteLater();
    m_pending.erase(found);
}

void RealtimeClient::tokenRefused(const QString &reason)
{
    // An expired token is replaced by the next refresh; the channel rejoins then.
    if (reason.contains(QLatin1String("InvalidJWTToken"))) {
        qCInfo(core::lcSupabaseRealtime).noquote() << QStringLiteral("Token refused: ") + core::maskSecrets(reason);
        return;
    }
    errorZone().report(
        std::make_exception_ptr(core::PlainError(QStringLiteral("Real-time token update failed: ") + reason)));
}

std::chrono::milliseconds RealtimeClient::backoff(int attempt) const
{
    static constexpr int steps[] = { 1, 2, 5, 10 };
    // Attempts 0, 1, 2 and 3 wait 1, 2, 5 and 10 units; attempt 7 is clamped to 3 and also waits
    // 10.
    return m_timings.realtimeBackoffUnit * steps[std::clamp(attempt, 0, 3)];
}

bool RealtimeClient::topicShared(const RealtimeChannel *channel) const
{
    const QString topic = channel->topic();
    return std::any_of(m_channels.cbegin(), m_channels.cend(),
        [&](const RealtimeChannel *other) { return other != channel && other->topic() == topic; });
}

void RealtimeClient::ensureConnected()
{
    m_idle.stop();
    // A back-off already running keeps its delay. A socket still closing is left alone too:
    // onDisconnected() reopens it if a channel is Waiting by then.
    if (m_socket.state() == QAbstractSocket::UnconnectedState && !m_reconnect.isActive())
        open();
}

void RealtimeClient::open()
{
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        return;
    QUrl url = m_endpoint;
    QString path = url.path();
    // A path of "/feed//" becomes "/feed/websocket", and an empty one "/websocket".
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/websocket"));
    // The key is percent-encoded first so that a character such as "&" or "+" in it cannot change
    // the query's meaning.
    url.setQuery(QStringLiteral("apikey=") + QString::fromLatin1(QUrl::toPercentEncoding(m_anonKey))
            + QStringLiteral("&vsn=1.0.0"),
        QUrl::StrictMode);
    QNetworkRequest request(url);
    request.setRawHeader("apikey", m_anonKey.toUtf8());
    // The query is left out of the log because it carries the key.
    qCDebug(core::lcSupabaseRealtime).noquote()
        << QStringLiteral("Connecting to ") + url.adjusted(QUrl::RemoveQuery).toString();
    m_closing = false;
    // Started before open(), so that an attempt failing at once has its timer stopped by
    // onDisconnected().
    m_connectTimeout.start();
    m_socket.open(request);
}

void RealtimeClient::onConnected()
{
    m_connectTimeout.stop();
    m_open = true;
    m_reconnectAttempts = 0;
    // A ref left from an earlier connection would make the first heartbeat tick look like a
    // timeout.
    m_heartbeatRef.clear();
    m_heartbeat.start();
    qCDebug(core::lcSupabaseRealtime) << "Connected";
    emit connectedChanged(true);
    const QList<QPointer<RealtimeChannel>> channels(m_channels.cbegin(), m_channels.cend());
    for (const QPointer<RealtimeChannel> &channel : channels) {
        // m_open is checked on each pass because an earlier channel's reaction may have dropped
        // the socket.
        if (channel && !channel->m_removed && m_open)
            channel->onSocketOpen();
    }
}

void RealtimeClient::onDisconnected()
{
    m_connectTimeout.stop();
    m_heartbeat.stop();
    m_heartbeatRef.clear();
    const bool wasOpen = m_open;
    const bool closing = m_closing;
    // Cleared before anyone is notified, so pushes made in reaction are settled as Dropped instead
    // of being written to a dead socket.
    m_open = false;
    m_closing = false;
    if (wasOpen) {
        qCInfo(core::lcSupabaseRealtime).noquote()
            << (closing ? QStringLiteral("Disconnected")
                        : QStringLiteral("Connection lost: ") + m_socket.errorString());
        emit connectedChanged(false);
    }
    const QList<QPointer<RealtimeChannel>> channels(m_channels.cbegin(), m_channels.cend());
    for (const QPointer<RealtimeChannel> &channel : channels) {
        if (channel && !channel->m_removed)
            channel->onSocketDropped();
    }
    const QStringList refs = m_pending.keys();
    for (const QString &ref : refs)
        settle(ref, PushResult { PushResult::Kind::Dropped, {} });

    // Evaluated after the notifications, as they can change channel states, remove channels or
    // even start a new connection, which the next check detects.
    const bool wanted = std::any_of(m_channels.cbegin(), m_channels.cend(),
        [](const RealtimeChannel *channel) { return channel->m_state == RealtimeChannel::State::Waiting; });
    if (!wanted || m_socket.state() != QAbstractSocket::UnconnectedState || m_reconnect.isActive())
        return;
    // A channel subscribed while the idle close was under way. That is no failure, so it
    // reconnects without back-off or connectionFailed().
    if (closing) {
        open();
        return;
    }
    // The first loss after a good connection waits 1 unit; if that retry fails, the next waits 2.
    // onConnected() resets the count.
    m_reconnect.start(backoff(m_reconnectAttempts++));
    emit connectionFailed();
}

void RealtimeClient::reconnectNow()
{
    if (!m_reconnect.isActive())
        return;
    m_reconnect.stop();
    // Should this attempt fail as well, the waiting starts over at the shortest step.
    m_reconnectAttempts = 0;
    open();
}

void RealtimeClient::onText(const QString &text)
{
    const std::optional<PhoenixMessage> message = PhoenixMessage::decode(text);
    if (!message) {
        qCWarning(core::lcSupabaseRealtime) << "Ignoring a frame that is not a channel message";
        return;
    }
    if (message->event == QLatin1String("phx_reply")) {
        // Heartbeats are not in m_pending, so their replies are matched here, whatever their
        // status.
        if (message->topic == QLatin1String("phoenix") && message->ref == m_heartbeatRef) {
            m_heartbeatRef.clear();
            return;
        }
        const QString status = message->payload.value(QLatin1String("status")).toString();
        // Any status other than "ok", a missing one included, counts as Error; a missing response
        // becomes an empty object.
        const PushResult result { status == QLatin1String("ok") ? PushResult::Kind::Ok : PushResult::Kind::Error,
            message->payload.value(QLatin1String("response")).toObject() };
        // A reply nobody waits for is stale (a push that timed out or a channel since removed).
        settle(message->ref, result);
        return;
    }
    const QList<QPointer<RealtimeChannel>> channels(m_channels.cbegin(), m_channels.cend());
    for (const QPointer<RealtimeChannel> &channel : channels) {
        if (channel && !channel->m_removed && channel->topic() == message->topic)
            channel->handle(*message);
    }
}

void RealtimeClient::onHeartbeat()
{
    if (!m_open)
        return;
    // With interval T, a heartbeat sent at T and unanswered at 2T aborts the socket, and
    // onDisconnected() takes over.
    if (!m_heartbeatRef.isEmpty()) {
        qCInfo(core::lcSupabaseRealtime) << "Heartbeat timeout";
        m_socket.abort();
        return;
    }
    m_heartbeatRef = nextRef();
    send(PhoenixMessage { QStringLiteral("phoenix"), QStringLiteral("heartbeat"), {}, m_heartbeatRef, {} });
}

void RealtimeClient::onIdle()
{
    if (!m_channels.isEmpty() || m_socket.state() == QAbstractSocket::UnconnectedState)
        return;
    m_reconnect.stop();
    // Set before close() so that onDisconnected() sees a planned close even if the state changes
    // during the call.
    m_closing = true;
    m_socket.close();
}

} // namespace quenli::supabase
