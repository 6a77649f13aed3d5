#pragma once

#include "media/gst/protocol/livekit_rtc.pb.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

namespace quenli::media::gst {

/// The media server's signalling channel for one room: protobuf
/// SignalRequest/SignalResponse frames over a WebSocket. It keeps itself
/// alive with pings at the join's interval and reports a silent or dropped
/// socket once as connectionLost; the room decides whether to resume.
class SignalClient : public QObject {
    Q_OBJECT
public:
    /// The protocol version announced in the join request.
    static constexpr int kProtocolVersion = 12;

    struct ConnectOptions {
        /// Resume the session of participantSid after a dropped socket.
        bool reconnect = false;
        QString participantSid;
        bool autoSubscribe = true;
    };

    enum class State { Idle, Connecting, Open, Closed };

    explicit SignalClient(QObject *parent = nullptr);
    ~SignalClient() override;

    /// `url` is the server's address (ws:// or wss://, any path before
    /// "/rtc"). Ends in joined or reconnected, or in failed.
    void connectTo(QUrl url, QString token, ConnectOptions options);
    /// Closes the socket without a leave and without further signals.
    void close();

    State state() const { return m_state; }
    /// Sockets opened for the last connectTo: a resume tries again while
    /// the server cannot be reached.
    int attempts() const { return m_attempts; }

    void sendOffer(const QString &sdp);
    void sendAnswer(const QString &sdp);
    void sendTrickle(const QString &candidateInit, livekit::SignalTarget target);
    void sendAddTrack(const livekit::AddTrackRequest &request);
    void sendMuteTrack(const QString &trackSid, bool muted);
    void sendUpdateSubscription(const QStringList &trackSids, bool subscribe);
    /// Stops (disabled) or resumes forwarding of remote tracks to us.
    void sendTrackSetting(const QStringList &trackSids, bool disabled);
    /// Written out at once: closing or deleting the client right after is safe.
    void sendLeave();

signals:
    void joined(const livekit::JoinResponse &join);
    void reconnected(const livekit::ReconnectResponse &reconnect);
    void offerReceived(const QString &sdp);
    void answerReceived(const QString &sdp);
    void trickleReceived(const QString &candidateInit, livekit::SignalTarget target);
    void participantsUpdated(const QList<livekit::ParticipantInfo> &participants);
    void trackPublished(const livekit::TrackPublishedResponse &published);
    void trackUnpublished(const livekit::TrackUnpublishedResponse &unpublished);
    void speakersChanged(const QList<livekit::SpeakerInfo> &speakers);
    /// The server muted one of our tracks.
    void muteChanged(const livekit::MuteTrackRequest &mute);
    void tokenRefreshed(const QString &token);
    void leaveReceived(const livekit::LeaveRequest &leave);
    /// An open session's socket closed or went silent; resume with
    /// connectTo(..., {reconnect = true, participantSid}).
    void connectionLost(const QString &reason);
    /// Connecting or resuming failed for good; the text is for users.
    void failed(const QString &friendlyText);

private:
    void openSocket();
    void dropSocket();
    void retryOrFail(const QString &friendlyText);
    void send(const livekit::SignalRequest &request);
    void sendPing();
    void onMessage(const QByteArray &frame);
    void onDisconnected();
    void handshakeFailed();
    void fail(const QString &friendlyText);
    void lose(const QString &reason);
    void stopTimers();

    QWebSocket *m_socket = nullptr;
    QNetworkAccessManager m_network;
    QTimer m_pingTimer;
    QTimer m_pongDeadline;
    QTimer m_pongJudge;
    QTimer m_joinDeadline;
    QTimer m_retryTimer;
    State m_state = State::Idle;
    bool m_resuming = false;
    bool m_leaving = false;
    QUrl m_url;
    QString m_query;
    /// Requests made before the session is open, sent once it is.
    QList<QByteArray> m_pending;
    /// The last ping's round trip in milliseconds, reported in the next ping.
    qint64 m_rttMs = 0;
    /// Pongs read in this session, and how many when the deadline last fired.
    quint64 m_pongs = 0;
    quint64 m_pongsAtDeadline = 0;
    int m_judgeTurns = 0;
    int m_attempts = 0;
};

} // namespace quenli::media::gst
