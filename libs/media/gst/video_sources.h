#pragma once

#include "media/gst/local_video_track.h"
#include "media/media_options.h"

#include <QSize>
#include <QString>

#include <optional>

namespace quenli::media::gst {

/// The camera with the given V4L2 device (none: the system's first), or,
/// for an id "test:<colour or pattern>" ("test:#ff0000", "test:ball"), a
/// generated picture for tests and demonstrations. The element is floating.
GstElement *cameraSource(const std::optional<QString> &deviceId);

struct ScreenSource {
    /// Floating.
    GstElement *element = nullptr;
    /// The captured area in the display's pixels.
    QSize size;
};

/// An X11 capture of a desktop source as the desktop capturer names it:
/// "screen:N" (that screen's area), "window:XID"; none: the whole display.
/// Throws when the source is not there.
ScreenSource screenSource(const std::optional<QString> &sourceId);

/// The camera track at the options' size and rate; throws when it does not start.
std::shared_ptr<GstLocalVideoTrack> startCamera(GstElement *source, const CameraCaptureOptions &options);
/// The share of `options.sourceId` at most the options' size (keeping its
/// shape) and rate; throws when the source is not there.
std::shared_ptr<GstLocalVideoTrack> startScreenShare(const ScreenShareCaptureOptions &options);

} // namespace quenli::media::gst
