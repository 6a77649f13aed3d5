#pragma once

#include "media/media_options.h"

#include <QObject>

namespace quenli::media {

class Track;

/// A track a participant publishes. The track is absent until subscribed.
class TrackPublication : public QObject {
    Q_OBJECT
public:
    virtual QString sid() const = 0;
    virtual TrackKind kind() const = 0;
    virtual TrackSource source() const = 0;
    virtual bool isMuted() const = 0;
    virtual Track *track() const = 0;
};

class LocalTrackPublication : public TrackPublication {
    Q_OBJECT
public:
    /// Neither waits for the engine.
    virtual void mute() = 0;
    virtual void unmute() = 0;
};

class RemoteTrackPublication : public TrackPublication {
    Q_OBJECT
public:
    /// Resume or stop receiving the track; both may be repeated.
    virtual void enable() = 0;
    virtual void disable() = 0;
    virtual bool isEnabled() const = 0;
};

} // namespace quenli::media
