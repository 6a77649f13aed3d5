#pragma once

#include "media/gst/gst_ptr.h"

#include <QHash>
#include <QMutex>
#include <QString>

#include <memory>

namespace quenli::media::gst {

/// The playback chain in a receiving pipeline: every incoming stream is
/// decoded, given its own volume and mixed into one output, which passes an
/// echo probe (for the microphone's echo cancellation) to the sink.
class Speaker {
public:
    /// Adds its elements to `pipeline`; takes `sink` (a floating element).
    /// An empty `echoProbe` plays without a probe.
    Speaker(GstElement *pipeline, GstElement *sink, const QString &echoProbe);
    Speaker(const Speaker &) = delete;
    Speaker &operator=(const Speaker &) = delete;

    /// Links an incoming RTP pad (on a streaming thread) under `key`.
    void addStream(GstPad *rtpPad, const QString &key);
    /// 0 to 2, 1 is normal; kept for a stream that has not arrived yet.
    void setVolume(const QString &key, double volume);
    void setMuted(const QString &key, bool muted);
    /// Done on the streaming thread between two buffers: a buffer pushed
    /// into the unlinked chain would stop the mixer for good.
    void replaceSink(GstElement *sink);

private:
    struct Stream {
        GstElement *volume = nullptr;
        double level = 1.0;
        bool muted = false;
    };
    /// What the streaming threads share; it lives as long as the pipeline
    /// holds the decoders' callbacks.
    struct Mix {
        GstElement *pipeline = nullptr;
        GstElement *mixer = nullptr;
        /// The last element before the sink.
        GstElement *tail = nullptr;
        QMutex lock;
        QHash<QString, Stream> streams;
        /// Under `lock`: swaps happen on the streaming thread.
        GstElement *sink = nullptr;
    };
    struct SinkSwap {
        std::shared_ptr<Mix> mix;
        /// Held until it is in the pipeline.
        GstElement *replacement;
    };
    static void onDecodedPad(GstElement *decoder, GstPad *pad, gpointer mix);
    static GstPadProbeReturn swapWhenIdle(GstPad *pad, GstPadProbeInfo *info, gpointer swap);
    static void apply(const Stream &stream);

    std::shared_ptr<Mix> m_mix;
};

} // namespace quenli::media::gst
