#pragma once

#include "media/gst/gst_ptr.h"

#include <gst/app/gstappsink.h>

#include <QImage>
#include <QMutex>
#include <QSize>
#include <QString>

#include <atomic>
#include <functional>

namespace quenli::media::gst {

enum class VideoCodec { Vp8, Vp9 };

/// The size and rate frames leave the capture chain with.
struct VideoCapture {
    int width = 1280;
    int height = 720;
    int fps = 30;
};

/// What the encoder gives up first when the bit rate or the CPU is short.
/// "maintain-resolution": frames (it drops them); "maintain-framerate":
/// size (it scales inside the stream); "balanced": either; anything else
/// (empty): the encoder's defaults, neither.
struct Degradation {
    bool dropFrames = false;
    bool resize = false;
    static Degradation of(const QString &preference);
    /// The preference's name back, empty for the defaults.
    QString name() const;
    bool operator==(const Degradation &) const = default;
};

struct VideoEncoding {
    VideoCodec codec = VideoCodec::Vp8;
    Degradation degradation;
    /// Target bit rate in bit/s.
    int bitrate = 1'700'000;
    /// Never above the capture's rate.
    int fps = 30;
    /// Fixed so that a track added while the publisher plays is offered with it.
    quint32 ssrc = 0;
};

/// What the chain's elements are set to, read back from them.
struct VideoSenderState {
    VideoCodec codec = VideoCodec::Vp8;
    int bitrate = 0;
    int fps = 0;
    int width = 0;
    int height = 0;
    /// As Degradation::name().
    QString degradation;
    bool operator==(const VideoSenderState &) const = default;
};

/// `source` scaled down to fit inside `bounds`, never up, in even numbers.
QSize fitInside(QSize source, QSize bounds);

/// VP9 where the encoder keeps up with the size and rate on this kind of
/// machine, else VP8 (also for any other requested codec).
VideoCodec chooseVideoCodec(const QString &requested, int width, int height, int fps);

/// The real-time encoder the senders use: constant bit rate, no lag, a
/// keyframe at least every VideoSender::kKeyframeSeconds. Floating.
GstElement *makeVideoEncoder(VideoCodec codec, int bitrate, int fps, Degradation degradation = {});

/// One video source in a pipeline of its own: convert, scale, rate and size,
/// then a tee into a small preview (latest frame only) and, once publishing,
/// the encoder and payloader whose RTP goes to an attached `appsrc` in the
/// publisher's pipeline.
class VideoSender {
public:
    static constexpr int kVp8PayloadType = 96;
    static constexpr int kVp9PayloadType = 98;
    /// The preview is at most this wide or high.
    static constexpr int kPreviewSize = 640;
    /// Keyframes at least this often, besides those a receiver asks for.
    static constexpr int kKeyframeSeconds = 2;

    /// Called on a streaming thread with each preview frame.
    using Preview = std::function<void(QImage)>;

    /// Takes `source` (a floating element).
    VideoSender(GstElement *source, VideoCapture capture, Preview preview);
    ~VideoSender();
    VideoSender(const VideoSender &) = delete;
    VideoSender &operator=(const VideoSender &) = delete;

    /// Throws `failure` when the source does not start.
    void start(const QString &failure);
    /// Adds the encoder branch; throws when its elements are missing.
    void startEncoding(const VideoEncoding &encoding);
    bool isEncoding() const { return m_encoder != nullptr; }
    /// The RTP caps the payloader sends; null before startEncoding.
    GstCaps *rtpCaps() const { return m_rtpCaps; }

    /// Where the RTP goes (an appsrc, referenced while attached); null drops it.
    void attach(GstElement *appsrc);
    /// A muted sender keeps encoding but sends nothing.
    void setSending(bool sending) { m_sending = sending; }
    /// Swaps the source while the chain keeps running (a floating element).
    void replaceSource(GstElement *source);
    /// A receiver lost the picture: the next frame is a keyframe.
    void requestKeyframe();
    /// No preview frame is handed on once this returns.
    void stopPreview();

    VideoSenderState state() const;
    const VideoCapture &capture() const { return m_capture; }
    GstElement *pipeline() const { return m_pipeline.get(); }

private:
    static GstFlowReturn onPreview(GstAppSink *sink, gpointer self);
    static GstFlowReturn onRtp(GstAppSink *sink, gpointer self);
    static GstBusSyncReply onBusMessage(GstBus *bus, GstMessage *message, gpointer self);

    GstRef<GstElement> m_pipeline;
    VideoCapture m_capture;
    QMutex m_previewLock;
    Preview m_preview;
    GstElement *m_source = nullptr;
    GstElement *m_convert = nullptr;
    GstElement *m_size = nullptr;
    GstElement *m_tee = nullptr;
    GstElement *m_encoder = nullptr;
    VideoCodec m_codec = VideoCodec::Vp8;
    GstCaps *m_rtpCaps = nullptr;
    QMutex m_rtpLock;
    GstElement *m_rtpOut = nullptr;
    std::atomic<bool> m_sending { true };
};

} // namespace quenli::media::gst
