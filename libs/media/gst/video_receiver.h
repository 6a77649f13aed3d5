#pragma once

#include "media/gst/gst_ptr.h"
#include "media/gst/gst_video_track.h"

#include <QMutex>
#include <QString>

#include <map>
#include <memory>

namespace quenli::media::gst {

/// The video side of a receiving pipeline: every incoming stream is decoded
/// (VP8 or VP9), converted to the layout QImage::Format_RGB32 reads and
/// handed, newest frame only, to its stream's slot.
class VideoReceiver {
public:
    /// Adds its elements to `pipeline` as streams arrive.
    explicit VideoReceiver(GstElement *pipeline);
    VideoReceiver(const VideoReceiver &) = delete;
    VideoReceiver &operator=(const VideoReceiver &) = delete;

    /// Links an incoming RTP pad (on a streaming thread) under `key`.
    void addStream(GstPad *rtpPad, const QString &key);
    /// Where the frames of `key` go; the same slot for a stream that has
    /// not arrived yet.
    std::shared_ptr<FrameSlot> slot(const QString &key);
    /// Asks the sender of `key` for a keyframe (an RTCP picture loss
    /// indication), so that a resumed or new picture need not wait for one.
    void requestKeyFrame(const QString &key);

private:
    struct Stream {
        std::shared_ptr<FrameSlot> slot = std::make_shared<FrameSlot>();
        /// The decoder's input, while the stream is linked.
        GstRef<GstPad> input;
    };
    /// What the streaming threads share; it lives as long as the pipeline
    /// holds the decoders' callbacks.
    struct Shared {
        GstElement *pipeline = nullptr;
        QMutex lock;
        std::map<QString, Stream> streams;
    };
    static void onDecodedPad(GstElement *decoder, GstPad *pad, gpointer shared);
    static GstFlowReturn onSample(GstElement *sink, gpointer slot);

    std::shared_ptr<Shared> m_shared;
};

} // namespace quenli::media::gst
