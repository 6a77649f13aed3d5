#pragma once

#include "media/local_participant.h"
#include "media/remote_participant.h"

#include <QCoroTask>

#include <optional>

namespace quenli::media {

class AudioTrack;

/// One connection to one media room. The room owns its participants,
/// publications and tracks; hold them in QPointers. A departed participant
/// is deleted after its signal. Deleting a room ends it without a
/// disconnect and without further signals.
class MediaRoom : public QObject {
    Q_OBJECT
public:
    /// Fails by throwing.
    [[nodiscard]] virtual QCoro::Task<> connect(QString url, QString token, ConnectOptions options) = 0;
    /// May never finish when the server does not answer; callers bound it.
    [[nodiscard]] virtual QCoro::Task<> disconnect() = 0;

    /// Null until connected.
    virtual LocalParticipant *localParticipant() const = 0;
    /// In joining order.
    virtual QList<RemoteParticipant *> remoteParticipants() const = 0;

    /// The sending connection's statistics; nullopt when there is no sending
    /// connection. Throws when they cannot be read.
    [[nodiscard]] virtual QCoro::Task<std::optional<QList<StatsReport>>> publisherStats() = 0;

    [[nodiscard]] virtual QCoro::Task<> setAudioInputDevice(QString deviceId) = 0;
    [[nodiscard]] virtual QCoro::Task<> setAudioOutputDevice(QString deviceId) = 0;
    [[nodiscard]] virtual QCoro::Task<> setVideoInputDevice(QString deviceId) = 0;

signals:
    void participantConnected(quenli::media::RemoteParticipant *participant);
    void trackSubscribed(quenli::media::Track *track, quenli::media::RemoteTrackPublication *publication,
        quenli::media::RemoteParticipant *participant);
    void participantDisconnected(quenli::media::RemoteParticipant *participant);
    void activeSpeakersChanged(const QList<quenli::media::Participant *> &speakers);
    void reconnecting();
    void reconnected();
    void disconnected();
};

} // namespace quenli::media
