#pragma once

#include "media/participant.h"

#include <QCoroTask>

#include <memory>

namespace quenli::media {

class LocalVideoTrack;
class Track;

/// This client in a room. The operations that publish fail by throwing.
class LocalParticipant : public Participant {
    Q_OBJECT
public:
    virtual QList<LocalTrackPublication *> localPublications() const = 0;
    /// The microphone's publication, or null when none is published.
    virtual LocalTrackPublication *microphonePublication() const = 0;
    virtual bool isMicrophoneEnabled() const = 0;
    /// Publishes (with the room's audio capture options) or stops the microphone.
    [[nodiscard]] virtual QCoro::Task<> setMicrophoneEnabled(bool enabled) = 0;
    /// Publishes the camera with the room's camera capture options, or stops it.
    [[nodiscard]] virtual QCoro::Task<> setCameraEnabled(bool enabled) = 0;
    [[nodiscard]] virtual QCoro::Task<> unpublishTrack(Track *track) = 0;
    /// The engine's own share of the default screen; off removes the share's
    /// video and audio.
    [[nodiscard]] virtual QCoro::Task<> setScreenShareEnabled(bool enabled, bool captureAudio) = 0;
    [[nodiscard]] virtual QCoro::Task<> publishVideoTrack(
        std::shared_ptr<LocalVideoTrack> track, VideoPublishOptions options)
        = 0;
    /// The microphone's current level as the engine measures it, 0 to 1.
    virtual double audioLevel() const = 0;
};

} // namespace quenli::media
