/*
 * Keeps a signalling session with a LiveKit server over a WebSocket, exchanging protobuf messages
 * and watching the link with pings. After connectTo the state stays Connecting until onMessage
 * sees a join or reconnect answer; requests made until then are queued and go out first. A failed
 * handshake is checked over HTTP and ends in failed or, for a resume, in another attempt after a
 * delay. Once the session is open, a missing pong or an unexpected close ends in connectionLost.
 * Timers and socket are dropped before a retry or an end, so that late events of an old socket
 * change nothing.
 */
#include "media/gst/signal_client.h"

#include "core/logging.h"

#include <QDateTime>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include <chrono>

namespace quenli::media::gst {

using namespace std::chrono_literals;

namespace {

// Until the join says otherwise.
constexpr auto kJoinTimeout = 15s;
// A resume tries again while the server cannot be reached, waiting twice as
// long each time: about 8 s in all before it fails.
constexpr int kResumeAttempts = 6;
// Doubled for each further attempt: 250 ms, 500 ms, 1 s, 2 s and 4 s lie between the six attempts,
// 7.75 s together.
constexpr auto kFirstRetryDelay = 250ms;
// Used with the timeout below when the join names no positive value, or when a resume finds no
// interval set.
constexpr auto kDefaultPingInterval = 5s;
constexpr auto kDefaultPingTimeout = 15s;

QString refusedText()
{
    return QStringLiteral("You may not join this voice channel.");
}

QString unreachableText()
{
    return QStringLiteral("Could not reach the voice server.");
}

QString lostText()
{
    return QStringLiteral("The connection to the voice server was lost.");
}

QString notAnsweringText()
{
    return QStringLiteral("The voice server did not answer.");
}

// Joins base path and leaf without doubling the slash: /voice/ and /rtc give /voice/rtc, and a
// bare / gives /rtc. A query already on the base is replaced.
QUrl rtcUrl(QUrl base, const QString &leaf, const QString &query)
{
    QString path = base.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    base.setPath(path + leaf);
    base.setQuery(query);
    return base;
}

// Copies a repeated protobuf field into a list of its own, which receivers may keep after the
// response is gone.
template <typename Field> QList<typename Field::value_type> toList(const Field &field)
{
    return QList<typename Field::value_type>(field.begin(), field.end());
}

} // namespace

SignalClient::SignalClient(QObject *parent)
    : QObject(parent)
{
    m_pingTimer.callOnTimeout(this, &SignalClient::sendPing);
    m_pongDeadline.setSingleShot(true);
    m_pongDeadline.callOnTimeout(this, [this] {
        // The count is noted here and compared after the judge's turns, so a pong read in between
        // still saves the connection although the deadline has already fired.
        m_pongsAtDeadline = m_pongs;
        m_judgeTurns = 0;
        m_pongJudge.start();
    });
    // A deadline that fires late, after the loop was busy, may come before
    // the socket's input of that time is read, and with it a pong that was
    // in time. The judgement waits for two more turns of the loop: one reads
    // the socket, the next delivers its frames.
    m_pongJudge.setSingleShot(true);
    m_pongJudge.setInterval(0);
    m_pongJudge.callOnTimeout(this, [this] {
        // The first firing just restarts the zero timer; the second, a turn later, compares the
        // counts.
        if (++m_judgeTurns < 2)
            m_pongJudge.start();
        else if (m_pongs == m_pongsAtDeadline)
            lose(QStringLiteral("no pong within the ping timeout"));
    });
    m_joinDeadline.setSingleShot(true);
    // Covers a socket that hangs while connecting as well as one that opens but brings no join.
    m_joinDeadline.callOnTimeout(this, [this] { retryOrFail(notAnsweringText()); });
    m_retryTimer.setSingleShot(true);
    m_retryTimer.callOnTimeout(this, &SignalClient::openSocket);
}

SignalClient::~SignalClient()
{
    close();
}

// Drops a former session with its queued requests, without a signal. Requests may be sent right
// after this call: the state is already Connecting, so they are queued.
void SignalClient::connectTo(QUrl url, QString token, ConnectOptions options)
{
    close();
    m_url = std::move(url);
    m_resuming = options.reconnect;
    m_leaving = false;
    m_state = State::Connecting;

    QUrlQuery query;
    query.addQueryItem(QStringLiteral("access_token"), token);
    query.addQueryItem(
        QStringLiteral("auto_subscribe"), options.autoSubscribe ? QStringLiteral("1") : QStringLiteral("0"));
    query.addQueryItem(QStringLiteral("protocol"), QString::number(kProtocolVersion));
    query.addQueryItem(QStringLiteral("adaptive_stream"), QStringLiteral("1"));
    if (options.reconnect) {
        query.addQueryItem(QStringLiteral("reconnect"), QStringLiteral("1"));
        query.addQueryItem(QStringLiteral("sid"), options.participantSid);
    }
    // Kept for later attempts and for the validate request, which present the same token.
    m_query = query.query(QUrl::FullyEncoded);
    m_attempts = 0;
    openSocket();
}

void SignalClient::openSocket()
{
    // Counted up first, so it is 1 during the first attempt; the delay in retryOrFail relies on
    // that.
    ++m_attempts;
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    QWebSocket *socket = m_socket;
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray &frame) {
        // Each handler compares the socket it was made for with the current one, so that events of
        // a replaced socket are ignored.
        if (socket == m_socket)
            onMessage(frame);
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        if (socket == m_socket)
            onDisconnected();
    });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, socket] {
        // An error on an open session is left to the disconnected signal.
        if (socket == m_socket && m_state == State::Connecting)
            handshakeFailed();
    });
    m_joinDeadline.start(kJoinTimeout);
    // The address carries the token: it is never logged.
    socket->open(rtcUrl(m_url, QStringLiteral("/rtc"), m_query));
}

// Ends the session without a signal. A client that has not connected yet stays Idle; otherwise the
// state becomes Closed, in which send drops requests.
void SignalClient::close()
{
    stopTimers();
    m_pending.clear();
    dropSocket();
    if (m_state != State::Idle)
        m_state = State::Closed;
}

void SignalClient::stopTimers()
{
    m_retryTimer.stop();
    m_pingTimer.stop();
    m_pongDeadline.stop();
    m_pongJudge.stop();
    m_joinDeadline.stop();
}

// Serialises at once, so a queued request keeps the content it had when it was made. The queue
// goes out in order when the session opens.
void SignalClient::send(const livekit::SignalRequest &request)
{
    QByteArray frame(qsizetype(request.ByteSizeLong()), Qt::Uninitialized);
    request.SerializeToArray(frame.data(), int(frame.size()));
    if (m_state == State::Open && m_socket)
        m_socket->sendBinaryMessage(frame);
    else if (m_state == State::Connecting)
        m_pending.append(frame);
    else
        qCWarning(core::lcMedia) << "signal request dropped: no session";
}

void SignalClient::sendOffer(const QString &sdp)
{
    livekit::SignalRequest request;
    request.mutable_offer()->set_type("offer");
    request.mutable_offer()->set_sdp(sdp.toStdString());
    send(request);
}

void SignalClient::sendAnswer(const QString &sdp)
{
    livekit::SignalRequest request;
    request.mutable_answer()->set_type("answer");
    request.mutable_answer()->set_sdp(sdp.toStdString());
    send(request);
}

void SignalClient::sendTrickle(const QString &candidateInit, livekit::SignalTarget target)
{
    livekit::SignalRequest request;
    request.mutable_trickle()->set_candidateinit(candidateInit.toStdString());
    request.mutable_trickle()->set_target(target);
    send(request);
}

void SignalClient::sendAddTrack(const livekit::AddTrackRequest &addTrack)
{
    livekit::SignalRequest request;
    *request.mutable_add_track() = addTrack;
    send(request);
}

void SignalClient::sendMuteTrack(const QString &trackSid, bool muted)
{
    livekit::SignalRequest request;
    request.mutable_mute()->set_sid(trackSid.toStdString());
    request.mutable_mute()->set_muted(muted);
    send(request);
}

void SignalClient::sendUpdateSubscription(const QStringList &trackSids, bool subscribe)
{
    livekit::SignalRequest request;
    for (const QString &sid : trackSids)
        request.mutable_subscription()->add_track_sids(sid.toStdString());
    request.mutable_subscription()->set_subscribe(subscribe);
    send(request);
}

void SignalClient::sendTrackSetting(const QStringList &trackSids, bool disabled)
{
    livekit::SignalRequest request;
    for (const QString &sid : trackSids)
        request.mutable_track_setting()->add_track_sids(sid.toStdString());
    request.mutable_track_setting()->set_disabled(disabled);
    send(request);
}

void SignalClient::sendLeave()
{
    livekit::SignalRequest request;
    request.mutable_leave()->set_reason(livekit::CLIENT_INITIATED);
    request.mutable_leave()->set_action(livekit::LeaveRequest::DISCONNECT);
    send(request);
    // Out to the kernel now, so that closing or deleting the client right
    // after still delivers it.
    if (m_socket && m_state == State::Open)
        m_socket->flush();
    // The server closes the socket after a leave: that is no lost connection.
    m_leaving = true;
    // With the pings stopped, a missing pong cannot turn the wait for the server's close into a
    // lost connection.
    stopTimers();
}

void SignalClient::sendPing()
{
    livekit::SignalRequest request;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    request.mutable_ping_req()->set_timestamp(now);
    // The round trip measured from the last answered ping; the timestamp above comes back in the
    // pong to measure the next.
    request.mutable_ping_req()->set_rtt(m_rttMs);
    send(request);
    // Further pings do not extend a running deadline. With the defaults, an unanswered ping 5 s
    // after the join makes it fire at 20 s, although more pings went out at 10 s and 15 s.
    if (!m_pongDeadline.isActive())
        m_pongDeadline.start();
}

void SignalClient::onMessage(const QByteArray &frame)
{
    livekit::SignalResponse response;
    if (!response.ParseFromArray(frame.constData(), int(frame.size()))) {
        qCWarning(core::lcMedia) << "unreadable signal frame of" << frame.size() << "bytes";
        return;
    }
    using R = livekit::SignalResponse;
    switch (response.message_case()) {
    case R::kJoin: {
        // A repeated join on an open session is ignored. A resume may also be answered by a join,
        // and receivers then get joined instead of reconnected.
        if (m_state != State::Connecting)
            return;
        const livekit::JoinResponse &join = response.join();
        m_joinDeadline.stop();
        m_state = State::Open;
        const auto interval
            = join.ping_interval() > 0 ? std::chrono::seconds(join.ping_interval()) : kDefaultPingInterval;
        const auto timeout = join.ping_timeout() > 0 ? std::chrono::seconds(join.ping_timeout()) : kDefaultPingTimeout;
        m_pingTimer.start(interval);
        m_pongDeadline.setInterval(timeout);
        // Sent before joined is emitted, so queued requests precede those a receiver makes in
        // response to it.
        for (const QByteArray &pending : std::exchange(m_pending, {}))
            m_socket->sendBinaryMessage(pending);
        emit joined(join);
        break;
    }
    case R::kReconnect: {
        if (m_state != State::Connecting || !m_resuming)
            return;
        m_joinDeadline.stop();
        m_state = State::Open;
        // A resume keeps the first join's ping settings.
        if (m_pingTimer.interval() <= 0) {
            // There is no interval yet when this client has not seen a join, for example when its
            // first connection is already a resume.
            m_pingTimer.setInterval(kDefaultPingInterval);
            m_pongDeadline.setInterval(kDefaultPingTimeout);
        }
        m_pingTimer.start();
        for (const QByteArray &pending : std::exchange(m_pending, {}))
            m_socket->sendBinaryMessage(pending);
        emit reconnected(response.reconnect());
        break;
    }
    case R::kAnswer:
        emit answerReceived(QString::fromStdString(response.answer().sdp()));
        break;
    case R::kOffer:
        emit offerReceived(QString::fromStdString(response.offer().sdp()));
        break;
    case R::kTrickle:
        emit trickleReceived(QString::fromStdString(response.trickle().candidateinit()), response.trickle().target());
        break;
    case R::kUpdate:
        emit participantsUpdated(toList(response.update().participants()));
        break;
    case R::kTrackPublished:
        emit trackPublished(response.track_published());
        break;
    case R::kTrackUnpublished:
        emit trackUnpublished(response.track_unpublished());
        break;
    case R::kSpeakersChanged:
        emit speakersChanged(toList(response.speakers_changed().speakers()));
        break;
    case R::kMute:
        emit muteChanged(response.mute());
        break;
    case R::kRefreshToken:
        emit tokenRefreshed(QString::fromStdString(response.refresh_token()));
        break;
    case R::kLeave: {
        // The server ends the session; whatever follows on the socket is no loss.
        m_leaving = true;
        stopTimers();
        const livekit::LeaveRequest leave = response.leave();
        // Here the leave is the answer to the attempt itself: failed is emitted and leaveReceived
        // is not.
        if (m_state == State::Connecting) {
            // Refused while joining, or the session to resume is gone.
            fail(m_resuming ? lostText() : refusedText());
            return;
        }
        // The state stays Open; onDisconnected closes the session quietly once the socket goes
        // down.
        emit leaveReceived(leave);
        break;
    }
    case R::kPongResp:
        // Both times come from this machine's clock, so the server's plays no part: a ping stamped
        // 1000 whose pong is read at 1045 gives 45 ms.
        m_rttMs = QDateTime::currentMSecsSinceEpoch() - response.pong_resp().last_ping_timestamp();
        ++m_pongs;
        m_pongDeadline.stop();
        break;
    case R::kPong:
        // This kind of pong leaves the round trip as it was, but counts as a sign of life just the
        // same.
        ++m_pongs;
        m_pongDeadline.stop();
        break;
    default:
        break;
    }
}

void SignalClient::onDisconnected()
{
    if (m_state == State::Connecting) {
        handshakeFailed();
        return;
    }
    if (m_state != State::Open)
        return;
    if (m_leaving) {
        close();
        return;
    }
    // The reason is read here because lose drops the socket.
    const QString reason = m_socket ? m_socket->closeReason() : QString();
    lose(reason.isEmpty() ? QStringLiteral("the signal socket closed") : reason);
}

void SignalClient::handshakeFailed()
{
    // The socket says no more than that the upgrade failed: the server's
    // validate address tells a refused token from an unreachable server.
    const QUrl validate = rtcUrl(m_url, QStringLiteral("/rtc/validate"), m_query);
    QUrl http = validate;
    http.setScheme(validate.scheme() == u"wss" ? QStringLiteral("https") : QStringLiteral("http"));
    // Stops the join deadline, so that it cannot start a retry beside the request below, which has
    // a time limit of its own. Dropping the socket also silences a second signal about the same
    // failure.
    stopTimers();
    dropSocket();
    QNetworkRequest request(http);
    request.setTransferTimeout(int(std::chrono::milliseconds(kJoinTimeout).count()));
    QNetworkReply *reply = m_network.get(request);
    m_state = State::Connecting;
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (m_state != State::Connecting || m_socket)
            return; // closed or connecting again meanwhile
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        qCInfo(core::lcMedia) << "signal connection refused, status" << status << reply->readAll().left(200);
        // A refused token ends even a resume at once, since another attempt would present the same
        // one. Without an HTTP answer the status is 0, which counts as unreachable.
        if (status == 401 || status == 403)
            fail(refusedText());
        else
            retryOrFail(unreachableText());
    });
}

void SignalClient::dropSocket()
{
    if (!m_socket)
        return;
    // Disconnected first, because abort may emit signals at once. Deletion is deferred, as this
    // can run inside one of the socket's own signals.
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket->deleteLater();
    m_socket = nullptr;
}

void SignalClient::retryOrFail(const QString &friendlyText)
{
    // A first join gives up at its first failure; a resume does so after its sixth attempt.
    if (!m_resuming || m_attempts >= kResumeAttempts) {
        fail(friendlyText);
        return;
    }
    // Requests made meanwhile stay queued for the session that resumes.
    stopTimers();
    dropSocket();
    // The shift doubles the delay: attempt 1 is followed by 250 ms x 1 and attempt 5 by 250 ms x
    // 16 = 4 s.
    m_retryTimer.start(kFirstRetryDelay * (1 << (m_attempts - 1)));
}

// Closes before emitting, so a receiver may call connectTo from its slot without having the new
// session closed again here.
void SignalClient::fail(const QString &friendlyText)
{
    close();
    emit failed(friendlyText);
}

void SignalClient::lose(const QString &reason)
{
    // A session is reported lost once: close below leaves the Open state, so a second cause ends
    // here.
    if (m_state != State::Open)
        return;
    qCInfo(core::lcMedia) << "signal connection lost:" << reason;
    close();
    emit connectionLost(reason);
}

} // namespace quenli::media::gst
