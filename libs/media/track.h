#pragma once

#include "media/media_options.h"

#include <QImage>
#include <QObject>

namespace quenli::media {

/// A media track, owned by its room (or, for a created local track, shared).
class Track : public QObject {
    Q_OBJECT
public:
    virtual TrackKind kind() const = 0;
    virtual QString sid() const = 0;
};

class AudioTrack : public Track {
    Q_OBJECT
public:
    TrackKind kind() const final { return TrackKind::Audio; }
    /// Playback volume of a remote track, 0 to 2 (1 is normal).
    virtual void setVolume(double volume) = 0;
    virtual double volume() const = 0;
};

class VideoTrack : public Track {
    Q_OBJECT
public:
    TrackKind kind() const final { return TrackKind::Video; }

signals:
    void frameReady(const QImage &frame);
};

/// A video track made here (a screen capture) before it is published.
class LocalVideoTrack : public VideoTrack {
    Q_OBJECT
public:
    virtual ScreenShareCaptureOptions captureOptions() const = 0;
};

} // namespace quenli::media
