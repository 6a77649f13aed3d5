/*
 * Builds the receiving half of the video path inside a pipeline it is given. An arriving RTP pad
 * gets a decodebin; once that exposes a decoded pad, a converter and an appsink are added, whose
 * samples become images offered to the stream's slot. The map of streams, behind one mutex, joins
 * the caller's side with GStreamer's streaming threads. It is held by shared pointer, so decoder
 * callbacks can outlive the receiver object.
 */
#include "media/gst/video_receiver.h"

#include "media/gst/elements.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <QMutexLocker>

namespace quenli::media::gst {

namespace {

using SlotRef = std::shared_ptr<FrameSlot>;

// Elements inside decodebin differ in which of these properties they have, and setting an unknown
// one makes GObject log a warning, so the class is asked first.
void setIfPresent(GstElement *element, const char *property, const GValue &value)
{
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), property))
        g_object_set_property(G_OBJECT(element), property, &value);
}

/// Lost packets would leave the picture broken until the sender's next
/// keyframe, which may never come on its own: ask for one and show nothing
/// broken meanwhile.
void onElementAdded(GstBin *, GstBin *, GstElement *element, gpointer)
{
    GValue yes = G_VALUE_INIT;
    g_value_init(&yes, G_TYPE_BOOLEAN);
    g_value_set_boolean(&yes, TRUE);
    for (const char *property :
        { "request-keyframe", "wait-for-keyframe", "automatic-request-sync-points", "discard-corrupted-frames" })
        setIfPresent(element, property, yes);
    g_value_unset(&yes);
}

} // namespace

VideoReceiver::VideoReceiver(GstElement *pipeline)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->pipeline = pipeline;
}

std::shared_ptr<FrameSlot> VideoReceiver::slot(const QString &key)
{
    const QMutexLocker locker(&m_shared->lock);
    // operator[] creates a lacking entry, so a caller that comes before addStream gets the same
    // slot that onDecodedPad finds later.
    return m_shared->streams[key].slot;
}

void VideoReceiver::addStream(GstPad *rtpPad, const QString &key)
{
    GstElement *decoder = makeElement("decodebin");
    // Set before the decoder can expose a pad, because onDecodedPad reads the key back from it.
    setStreamKey(decoder, key);
    g_signal_connect(decoder, "deep-element-added", G_CALLBACK(onElementAdded), nullptr);
    // The closure owns a heap copy of the shared pointer and deletes it when the handler goes,
    // which keeps the lock and the map valid for late pads.
    g_signal_connect_data(
        decoder, "pad-added", G_CALLBACK(onDecodedPad), new std::shared_ptr<Shared>(m_shared),
        [](gpointer data, GClosure *) { delete static_cast<std::shared_ptr<Shared> *>(data); }, GConnectFlags(0));
    gst_bin_add(GST_BIN(m_shared->pipeline), decoder);
    gst_element_sync_state_with_parent(decoder);
    GstRef<GstPad> input(gst_element_get_static_pad(decoder, "sink"));
    gst_pad_link(rtpPad, input.get());
    const QMutexLocker locker(&m_shared->lock);
    m_shared->streams[key].input = std::move(input);
}

void VideoReceiver::onDecodedPad(GstElement *decoder, GstPad *pad, gpointer data)
{
    Shared &shared = **static_cast<std::shared_ptr<Shared> *>(data);
    const QString key = streamKey(decoder);
    SlotRef slot;
    {
        const QMutexLocker locker(&shared.lock);
        slot = shared.streams[key].slot;
    }
    GstElement *convert = makeElement("videoconvert");
    GstElement *sink = makeElement("appsink");
    GstCaps *caps = gst_caps_from_string("video/x-raw,format=BGRx");
    // Only the newest frame matters: never hold back the decoder, never keep old frames.
    g_object_set(
        sink, "caps", caps, "sync", FALSE, "max-buffers", 1U, "drop", TRUE, "enable-last-sample", FALSE, nullptr);
    gst_caps_unref(caps);
    GstAppSinkCallbacks callbacks {};
    callbacks.new_sample = [](GstAppSink *appSink, gpointer ref) { return onSample(GST_ELEMENT(appSink), ref); };
    // The slot outlives the sink's last callback, whichever goes first.
    gst_app_sink_set_callbacks(
        GST_APP_SINK(sink), &callbacks, new SlotRef(slot), [](gpointer ref) { delete static_cast<SlotRef *>(ref); });
    gst_bin_add_many(GST_BIN(shared.pipeline), convert, sink, nullptr);
    linkChain({ convert, sink });
    // Started from the sink back, with the decoder linked last, so the first frame meets elements
    // that are already running.
    for (GstElement *element : { sink, convert })
        gst_element_sync_state_with_parent(element);
    GstRef<GstPad> convertIn(gst_element_get_static_pad(convert, "sink"));
    gst_pad_link(pad, convertIn.get());
}

GstFlowReturn VideoReceiver::onSample(GstElement *sink, gpointer ref)
{
    GstSample *sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
    if (!sample)
        return GST_FLOW_OK;
    QImage image = imageOfSample(sample);
    gst_sample_unref(sample);
    if (!image.isNull())
        (*static_cast<SlotRef *>(ref))->offer(std::move(image));
    return GST_FLOW_OK;
}

void VideoReceiver::requestKeyFrame(const QString &key)
{
    GstRef<GstPad> input;
    {
        const QMutexLocker locker(&m_shared->lock);
        const auto found = m_shared->streams.find(key);
        if (found == m_shared->streams.end() || !found->second.input)
            return;
        // A reference of its own keeps the pad alive once the lock is dropped; the event is pushed
        // unlocked because it runs through upstream elements within this call.
        input.reset(GST_PAD(gst_object_ref(found->second.input.get())));
    }
    // Upstream, the RTP session turns it into a picture loss indication.
    gst_pad_push_event(input.get(), gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, TRUE, 0));
}

} // namespace quenli::media::gst
