#pragma once

#include "media/gst/gst_media_engine.h"
#include "media/gst/gst_participants.h"
#include "media/gst/microphone.h"
#include "media/gst/signal_client.h"
#include "media/gst/speaker.h"
#include "media/gst/tls_tunnels.h"
#include "media/gst/transport_watch.h"
#include "media/gst/video_receiver.h"
#include "media/media_room.h"

#include <QHash>
#include <QPointer>

#include <memory>
#include <vector>

namespace quenli::media::gst {

/// One room on the media server: the signalling client, a publishing and a
/// subscribing peer connection, the microphone and the playback mix.
class GstMediaRoom final : public MediaRoom {
    Q_OBJECT
public:
    GstMediaRoom(const GstEngineConfig &config, RoomOptions options);
    ~GstMediaRoom() override;

    [[nodiscard]] QCoro::Task<> connect(QString url, QString token, ConnectOptions options) override;
    [[nodiscard]] QCoro::Task<> disconnect() override;
    LocalParticipant *localParticipant() const override { return m_local.get(); }
    QList<RemoteParticipant *> remoteParticipants() const override;
    [[nodiscard]] QCoro::Task<std::optional<QList<StatsReport>>> publisherStats() override;
    [[nodiscard]] QCoro::Task<> setAudioInputDevice(QString deviceId) override;
    [[nodiscard]] QCoro::Task<> setAudioOutputDevice(QString deviceId) override;
    [[nodiscard]] QCoro::Task<> setVideoInputDevice(QString deviceId) override;

    /// Publishes the microphone and waits until the server has it.
    [[nodiscard]] QCoro::Task<> publishMicrophone();
    /// The camera with the room's camera capture options.
    [[nodiscard]] QCoro::Task<> publishCamera();
    /// The whole display with the room's screen-share options.
    [[nodiscard]] QCoro::Task<> publishDefaultScreen();
    [[nodiscard]] QCoro::Task<> publishVideo(
        std::shared_ptr<GstLocalVideoTrack> track, TrackSource source, VideoPublishOptions options);
    /// Stops sending the track and offers again: the server then ends the
    /// publication and tells the room.
    [[nodiscard]] QCoro::Task<> unpublishVideo(QString clientId);

signals:
    /// Internal: the join (or its failure) has been answered.
    void joinSettled();
    /// Internal: a track the room asked for was published (or refused).
    void publishSettled();

private:
    void onJoined(const livekit::JoinResponse &join);
    void onParticipants(const QList<livekit::ParticipantInfo> &participants);
    void onSpeakers(const QList<livekit::SpeakerInfo> &speakers);
    void onTrackPublished(const livekit::TrackPublishedResponse &published);
    void onTrickle(const QString &candidateInit, livekit::SignalTarget target);
    void onConnectionLost();
    void onSignalFailed(const QString &text);
    void onServerLeave();
    /// Runs on its own (not awaited) while offers are queued.
    QCoro::Task<> answerOffers();
    [[nodiscard]] QCoro::Task<> negotiatePublisher();
    void onSubscribed(const QString &participantSid, const QString &trackSid);
    void attachPendingTracks(GstRemoteParticipant &participant);
    void trickleFrom(PeerConnection &connection, livekit::SignalTarget target);
    /// The engine's with the media server's STUN and TURN servers.
    IceConfig iceConfig();
    void createSubscriber();
    void ensurePublisher();
    /// Until `published()` holds, or the room fails or ends (which throws).
    [[nodiscard]] QCoro::Task<> awaitPublished(std::function<bool()> published);
    void setRemoteEnabled(const QString &trackSid, bool enabled);
    void teardown();
    /// Until ICE and DTLS are through on every connection that carries
    /// media; throws with the reason when they are not in time.
    [[nodiscard]] QCoro::Task<> awaitTransport();
    /// Whether an enabled, unmuted remote audio track should be arriving.
    bool expectsMedia() const;
    /// Reconnecting while the signalling resumes or the transport is lost.
    void updateReconnecting();
    void onTransportGivenUp(const QString &reason);
    GstRemoteParticipant *remoteBySid(const QString &sid) const;
    GstRemotePublication *publicationBySid(const QString &trackSid) const;

    const GstEngineConfig &m_config;
    RoomOptions m_options;
    QString m_url;
    QString m_token;
    QString m_echoProbe;
    QList<IceServer> m_iceServers;
    /// Before the connections, which reach TURN over TLS through it.
    std::unique_ptr<TlsTunnels> m_tunnels;
    std::unique_ptr<SignalClient> m_signal;
    // The chains share state with their pipelines' threads, and the
    // connections own the pipelines: the connections go first.
    std::unique_ptr<Speaker> m_speaker;
    std::unique_ptr<VideoReceiver> m_video;
    std::unique_ptr<Microphone> m_microphone;
    std::unique_ptr<PeerConnection> m_subscriber;
    std::unique_ptr<PeerConnection> m_publisher;
    std::unique_ptr<GstLocalParticipant> m_local;
    std::vector<std::unique_ptr<GstRemoteParticipant>> m_remotes;
    /// Streams that arrived before the server described their track:
    /// participant sid -> track sids.
    QHash<QString, QStringList> m_pendingTracks;
    QSet<QString> m_activeSpeakers;
    QString m_joinError;
    bool m_joined = false;
    bool m_connected = false;
    bool m_resuming = false;
    QString m_publishError;
    bool m_negotiating = false;
    bool m_negotiateAgain = false;
    /// Offers from the server are answered one at a time, in order.
    QStringList m_offers;
    bool m_answering = false;
    /// Set once the server's first offer to the receiving connection is answered.
    bool m_subscriberAnswered = false;
    std::shared_ptr<InboundClock> m_inbound = std::make_shared<InboundClock>();
    TransportWatch m_watch;
    bool m_reconnecting = false;
};

} // namespace quenli::media::gst
