/*
 * Runs one video source through a pipeline that normalises size and rate, then splits at a tee.
 * The preview branch exists from construction; startEncoding adds the encoder branch later, while
 * frames may already be flowing. Encoded RTP leaves through an appsink callback and is pushed into
 * whichever appsrc is attached, so the publisher's pipeline stays separate. Callbacks run on
 * streaming threads with a plain pointer to the sender: two mutexes guard the preview function and
 * the RTP target, and the destructor stops the pipeline before anything else goes.
 */
#include "media/gst/video_sender.h"

#include "core/errors.h"
#include "core/logging.h"
#include "media/gst/elements.h"

#include <gst/app/gstappsrc.h>
#include <gst/video/video.h>

#include <QMutexLocker>

#include <algorithm>

namespace quenli::media::gst {

namespace {

/// The most pixels a second VP9 is chosen for: bench_video_encode measured
/// one core under load encode 720p30 at twice real time, 1080p15 barely
/// more and 1080p30 not in real time at all.
constexpr qint64 kVp9PixelRate = qint64(1280) * 720 * 30;
/// Per cent of the rate control's buffer.
constexpr int kDropFrameThreshold = 30;

// Clearing the lowest bit rounds down, so 359 becomes 358; the floor of 2 keeps 0 or 1 from giving
// an empty picture. I420 stores colour at half the width and height, hence even sizes.
int even(int value)
{
    return std::max(2, value & ~1);
}

/// Without a rate (0) any rate passes.
GstCaps *rawCaps(int width, int height, int fps, const char *format)
{
    GstCaps *caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, format, "width", G_TYPE_INT, width,
        "height", G_TYPE_INT, height, "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
    if (fps > 0)
        gst_caps_set_simple(caps, "framerate", GST_TYPE_FRACTION, fps, 1, nullptr);
    return caps;
}

// Takes over the caller's reference: the filter keeps its own, so the result of rawCaps can be
// passed straight in.
void setCaps(GstElement *filter, GstCaps *caps)
{
    g_object_set(filter, "caps", caps, nullptr);
    gst_caps_unref(caps);
}

// Payload type and SSRC must match what startEncoding sets on the payloader, since these caps
// describe that stream to others. The caller owns the result.
GstCaps *rtpCapsFor(VideoCodec codec, quint32 ssrc)
{
    const bool vp9 = codec == VideoCodec::Vp9;
    // PLI in the offer: receivers then ask for a keyframe when they lose the picture.
    return gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, "video", "encoding-name", G_TYPE_STRING,
        vp9 ? "VP9" : "VP8", "payload", G_TYPE_INT, vp9 ? VideoSender::kVp9PayloadType : VideoSender::kVp8PayloadType,
        "clock-rate", G_TYPE_INT, 90000, "ssrc", G_TYPE_UINT, ssrc, "rtcp-fb-nack-pli", G_TYPE_BOOLEAN, TRUE, nullptr);
}

} // namespace

QSize fitInside(QSize source, QSize bounds)
{
    // scaled() may enlarge, and boundedTo() undoes that. 1366x768 inside 640x640 scales to 640x359
    // and ends as 640x358; 320x240 would scale to 640x480 but stays 320x240.
    const QSize fitted = source.boundedTo(source.scaled(bounds, Qt::KeepAspectRatio));
    return { even(fitted.width()), even(fitted.height()) };
}

VideoCodec chooseVideoCodec(const QString &requested, int width, int height, int fps)
{
    // Widened before multiplying so that large sizes cannot overflow an int. 1280x720 at 30 is
    // 27,648,000 and just passes; 1920x1080 at 15 is 31,104,000 and falls back to VP8.
    const bool keepsUp = qint64(width) * height * fps <= kVp9PixelRate;
    return requested.compare(u"vp9", Qt::CaseInsensitive) == 0 && keepsUp ? VideoCodec::Vp9 : VideoCodec::Vp8;
}

// The match is exact, including case; an unknown preference ends in the defaults, with both flags
// false.
Degradation Degradation::of(const QString &preference)
{
    if (preference == u"maintain-resolution")
        return { true, false };
    if (preference == u"maintain-framerate")
        return { false, true };
    if (preference == u"balanced")
        return { true, true };
    return {};
}

// The inverse of of(), which lets state() turn the encoder's two settings back into a preference.
// Both flags have to be tested first, or "balanced" would come out as "maintain-resolution".
QString Degradation::name() const
{
    if (dropFrames && resize)
        return QStringLiteral("balanced");
    if (dropFrames)
        return QStringLiteral("maintain-resolution");
    if (resize)
        return QStringLiteral("maintain-framerate");
    return {};
}

// The keyframe distance is counted in frames, so it depends on the rate passed in: 30 fps times 2
// seconds gives 60 frames. A wrong rate here would stretch or shorten the interval.
GstElement *makeVideoEncoder(VideoCodec codec, int bitrate, int fps, Degradation degradation)
{
    GstElement *encoder = makeElement(codec == VideoCodec::Vp9 ? "vp9enc" : "vp8enc");
    // One thread: libvpx's threads cost more than they give on two cores.
    g_object_set(encoder, "deadline", gint64(1), "cpu-used", 8, "lag-in-frames", 0, "threads", 1, "target-bitrate",
        bitrate, "keyframe-max-dist", fps * VideoSender::kKeyframeSeconds, nullptr);
    // libvpx drops a frame when its buffer falls below this share, and
    // scales the picture down (and back) when it runs low or recovers.
    g_object_set(encoder, "dropframe-threshold", degradation.dropFrames ? kDropFrameThreshold : 0, "resize-allowed",
        gboolean(degradation.resize), nullptr);
    // These properties are not plain numbers; gst_util_set_object_arg parses the value from its
    // name.
    gst_util_set_object_arg(G_OBJECT(encoder), "end-usage", "cbr");
    gst_util_set_object_arg(G_OBJECT(encoder), "error-resilient", "default");
    return encoder;
}

VideoSender::VideoSender(GstElement *source, VideoCapture capture, Preview preview)
    : m_capture(capture)
    , m_preview(std::move(preview))
{
    ensureGstInitialised();
    m_capture.width = even(m_capture.width);
    m_capture.height = even(m_capture.height);
    // At least 1, because rawCaps takes 0 as "no rate" and the clamp in startEncoding needs an
    // upper bound no lower than 1.
    m_capture.fps = std::max(1, m_capture.fps);
    // gst_pipeline_new returns a floating reference; sinking it gives the smart pointer one that
    // it really owns.
    m_pipeline.reset(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(uniqueName("video").toUtf8().constData()))));
    GstBus *bus = gst_pipeline_get_bus(GST_PIPELINE(m_pipeline.get()));
    // The handler runs on the thread that posts the message, so errors are logged without a main
    // loop watching this bus.
    gst_bus_set_sync_handler(bus, onBusMessage, this, nullptr);
    gst_object_unref(bus);

    m_source = source;
    m_convert = makeElement("videoconvert");
    GstElement *convert = m_convert;
    GstElement *scale = makeElement("videoscale");
    GstElement *rate = makeElement("videorate");
    // A slow source is repeated up to the rate, not waited for.
    g_object_set(rate, "drop-only", FALSE, nullptr);
    m_size = makeElement("capsfilter");
    setCaps(m_size, rawCaps(m_capture.width, m_capture.height, m_capture.fps, "I420"));
    m_tee = makeElement("tee");
    g_object_set(m_tee, "allow-not-linked", TRUE, nullptr);

    // The preview: latest frame only, small, in the Qt image layout.
    GstElement *queue = makeElement("queue");
    // Leaky mode 2 discards the oldest buffer when the queue is full. Zero switches off the byte
    // and time limits, leaving the count of one buffer to decide. The queue also gives the preview
    // its own thread, so drawing does not hold up the tee.
    g_object_set(queue, "leaky", 2, "max-size-buffers", 1u, "max-size-bytes", 0u, "max-size-time", guint64(0), nullptr);
    GstElement *previewScale = makeElement("videoscale");
    GstElement *previewConvert = makeElement("videoconvert");
    GstElement *previewSize = makeElement("capsfilter");
    // A 1280x720 capture gives a 640x360 preview. The caps below leave the rate open (0), so this
    // branch still fits when startEncoding lowers the rate ahead of the tee.
    const QSize previewArea = fitInside({ m_capture.width, m_capture.height }, { kPreviewSize, kPreviewSize });
    setCaps(previewSize, rawCaps(previewArea.width(), previewArea.height(), 0, "BGRx"));
    GstElement *previewSink = makeElement("appsink");
    // With "async" off the sink does not make the pipeline's state change wait for a first frame.
    g_object_set(previewSink, "max-buffers", 1u, "drop", TRUE, "sync", FALSE, "async", FALSE, nullptr);
    GstAppSinkCallbacks callbacks {};
    callbacks.new_sample = onPreview;
    gst_app_sink_set_callbacks(GST_APP_SINK(previewSink), &callbacks, this, nullptr);

    gst_bin_add_many(GST_BIN(m_pipeline.get()), source, convert, scale, rate, m_size, m_tee, queue, previewScale,
        previewConvert, previewSize, previewSink, nullptr);
    linkChain(
        { source, convert, scale, rate, m_size, m_tee, queue, previewScale, previewConvert, previewSize, previewSink });
}

VideoSender::~VideoSender()
{
    // Going to NULL stops the streaming threads, so no callback can use this object afterwards;
    // the bus handler and the attached appsrc are let go only then.
    gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
    GstBus *bus = gst_pipeline_get_bus(GST_PIPELINE(m_pipeline.get()));
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    attach(nullptr);
    if (m_rtpCaps)
        gst_caps_unref(m_rtpCaps);
}

void VideoSender::start(const QString &failure)
{
    if (gst_element_set_state(m_pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        // Back to NULL, so that elements which did start give up their devices before the caller
        // sees the exception.
        gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
        throw core::PlainError(failure);
    }
}

void VideoSender::startEncoding(const VideoEncoding &encoding)
{
    if (m_encoder)
        throw core::PlainError(QStringLiteral("This video is already published."));
    const bool vp9 = encoding.codec == VideoCodec::Vp9;
    // The rate can only go down: 15 asked of a 30 fps capture gives 15, 60 gives 30. The new caps
    // sit ahead of the tee, so the preview slows down too.
    const int fps = std::clamp(encoding.fps, 1, m_capture.fps);
    if (fps != m_capture.fps) {
        m_capture.fps = fps;
        setCaps(m_size, rawCaps(m_capture.width, m_capture.height, fps, "I420"));
    }
    // A slow encoder drops frames here rather than queueing them.
    GstElement *queue = makeElement("queue");
    g_object_set(queue, "leaky", 2, "max-size-buffers", 2u, "max-size-bytes", 0u, "max-size-time", guint64(0), nullptr);
    GstElement *encoder = makeVideoEncoder(encoding.codec, encoding.bitrate, fps, encoding.degradation);
    GstElement *payloader = makeElement(vp9 ? "rtpvp9pay" : "rtpvp8pay");
    g_object_set(payloader, "pt", vp9 ? kVp9PayloadType : kVp8PayloadType, "ssrc", encoding.ssrc, nullptr);
    gst_util_set_object_arg(G_OBJECT(payloader), "picture-id-mode", "15-bit");
    GstElement *rtpSink = makeElement("appsink");
    g_object_set(rtpSink, "sync", FALSE, "async", FALSE, nullptr);
    GstAppSinkCallbacks callbacks {};
    callbacks.new_sample = onRtp;
    gst_app_sink_set_callbacks(GST_APP_SINK(rtpSink), &callbacks, this, nullptr);

    gst_bin_add_many(GST_BIN(m_pipeline.get()), queue, encoder, payloader, rtpSink, nullptr);
    linkChain({ queue, encoder, payloader, rtpSink });
    // The new elements are brought to the pipeline's state from the sink back, and the tee is
    // linked last; a frame arriving earlier would meet elements that are not running.
    for (GstElement *element : { rtpSink, payloader, encoder, queue })
        gst_element_sync_state_with_parent(element);
    GstPad *branch = gst_element_request_pad_simple(m_tee, "src_%u");
    GstRef<GstPad> input(gst_element_get_static_pad(queue, "sink"));
    // Without the caps query, as linkChain: the streaming thread negotiates.
    const bool linked = gst_pad_link_full(branch, input.get(), GST_PAD_LINK_CHECK_HIERARCHY) == GST_PAD_LINK_OK;
    // Drops just the reference the request returned; the tee keeps the pad itself.
    gst_object_unref(branch);
    if (!linked)
        throw core::PlainError(QStringLiteral("The video encoder could not be started."));
    // Set once the branch is linked, because a non-null encoder is what isEncoding(),
    // requestKeyframe() and state() take as the sign of publishing.
    m_encoder = encoder;
    m_codec = encoding.codec;
    m_rtpCaps = rtpCapsFor(encoding.codec, encoding.ssrc);
    requestKeyframe();
}

// The lock is the one onRtp holds while pushing, so once this returns nothing more goes to the
// former appsrc. The new one is referenced before the caller may let go of it.
void VideoSender::attach(GstElement *appsrc)
{
    const QMutexLocker locker(&m_rtpLock);
    if (m_rtpOut)
        gst_object_unref(m_rtpOut);
    m_rtpOut = appsrc ? GST_ELEMENT(gst_object_ref(appsrc)) : nullptr;
}

void VideoSender::replaceSource(GstElement *source)
{
    // The member has to follow the swap, as the next replacement names the element to remove by
    // it.
    m_source = swapEndElement(GST_BIN(m_pipeline.get()), m_source, m_convert, source, true);
}

void VideoSender::requestKeyframe()
{
    if (!m_encoder)
        return;
    GstRef<GstPad> pad(gst_element_get_static_pad(m_encoder, "src"));
    // Sent to the encoder's own source pad, the event arrives as if from the payloader downstream,
    // which is the way encoders receive keyframe requests.
    gst_pad_send_event(pad.get(), gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, TRUE, 0));
}

// Waits for a preview call in progress, since onPreview holds this lock during the call. The
// preview function must therefore not call this itself: the mutex is not recursive.
void VideoSender::stopPreview()
{
    const QMutexLocker locker(&m_previewLock);
    m_preview = nullptr;
}

// Before startEncoding the bit rate stays 0 and the degradation empty, while size and rate are
// already read from the size filter.
VideoSenderState VideoSender::state() const
{
    VideoSenderState state;
    state.codec = m_codec;
    if (m_encoder) {
        int dropThreshold = 0;
        gboolean resize = FALSE;
        g_object_get(m_encoder, "target-bitrate", &state.bitrate, "dropframe-threshold", &dropThreshold,
            "resize-allowed", &resize, nullptr);
        state.degradation = Degradation { dropThreshold > 0, bool(resize) }.name();
    }
    GstCaps *caps = nullptr;
    // g_object_get hands out a new reference to the caps, released below after the fields are
    // read.
    g_object_get(m_size, "caps", &caps, nullptr);
    if (caps) {
        const GstStructure *structure = gst_caps_get_structure(caps, 0);
        int denominator = 1;
        gst_structure_get_int(structure, "width", &state.width);
        gst_structure_get_int(structure, "height", &state.height);
        gst_structure_get_fraction(structure, "framerate", &state.fps, &denominator);
        state.fps /= std::max(1, denominator);
        gst_caps_unref(caps);
    }
    return state;
}

GstFlowReturn VideoSender::onPreview(GstAppSink *sink, gpointer data)
{
    auto *self = static_cast<VideoSender *>(data);
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_OK;
    const QImage image = imageOfSample(sample);
    gst_sample_unref(sample);
    const QMutexLocker locker(&self->m_previewLock);
    if (!image.isNull() && self->m_preview)
        self->m_preview(image);
    return GST_FLOW_OK;
}

GstFlowReturn VideoSender::onRtp(GstAppSink *sink, gpointer data)
{
    auto *self = static_cast<VideoSender *>(data);
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_OK;
    {
        const QMutexLocker locker(&self->m_rtpLock);
        // gst_app_src_push_buffer takes over a reference, while the sample still owns its buffer,
        // hence the extra one. When muted or detached, the sample is still pulled and released, so
        // the encoder branch keeps moving.
        if (self->m_rtpOut && self->m_sending)
            gst_app_src_push_buffer(GST_APP_SRC(self->m_rtpOut), gst_buffer_ref(gst_sample_get_buffer(sample)));
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

GstBusSyncReply VideoSender::onBusMessage(GstBus *, GstMessage *message, gpointer)
{
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError *error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        qCWarning(core::lcMedia) << "video:" << (error ? error->message : "media error");
        g_clear_error(&error);
    }
    // A sync handler that answers GST_BUS_DROP has to release the message itself.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

} // namespace quenli::media::gst
