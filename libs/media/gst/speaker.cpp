/*
 * Builds one output chain, from silence and a mixer through a fixed raw format to the sink, and
 * grafts a decoding branch onto it for an incoming RTP pad. Decoder callbacks and pad probes
 * co-own the shared Mix, so they may still run on streaming threads after the Speaker is gone.
 * Volume settings and decoded pads meet in a record per stream key, which either side may create
 * first.
 */
#include "media/gst/speaker.h"

#include "media/gst/elements.h"

#include <QMutexLocker>

namespace quenli::media::gst {

Speaker::Speaker(GstElement *pipeline, GstElement *sink, const QString &echoProbe)
    : m_mix(std::make_shared<Mix>())
{
    m_mix->pipeline = pipeline;
    // A silent live input keeps the mixer (and the echo probe) running while
    // no one else is heard.
    GstElement *silence = makeElement("audiotestsrc");
    g_object_set(silence, "is-live", TRUE, nullptr);
    gst_util_set_object_arg(G_OBJECT(silence), "wave", "silence");
    m_mix->mixer = makeElement("audiomixer");
    // Room for the jitter buffers' latency of streams that join later.
    g_object_set(m_mix->mixer, "latency", guint64(300 * GST_MSECOND), nullptr);
    GstElement *convert = makeElement("audioconvert");
    GstElement *resample = makeElement("audioresample");
    GstElement *format = makeElement("capsfilter");
    GstCaps *raw = gst_caps_from_string("audio/x-raw,format=S16LE,rate=48000,channels=1");
    g_object_set(format, "caps", raw, nullptr);
    gst_caps_unref(raw);
    // The bin takes over the floating references, so the raw pointers kept in Mix are borrowed and
    // hold only while the pipeline lives.
    gst_bin_add_many(GST_BIN(pipeline), silence, m_mix->mixer, convert, resample, format, nullptr);
    linkChain({ silence, m_mix->mixer, convert, resample, format });
    // The tail is where a sink gets attached and later swapped: the echo probe if there is one,
    // otherwise this caps filter.
    m_mix->tail = format;
    if (!echoProbe.isEmpty()) {
        GstElement *probe = makeElement("webrtcechoprobe", echoProbe);
        gst_bin_add(GST_BIN(pipeline), probe);
        linkChain({ m_mix->tail, probe });
        m_mix->tail = probe;
    }
    m_mix->sink = sink;
    gst_bin_add(GST_BIN(pipeline), sink);
    linkChain({ m_mix->tail, sink });
}

void Speaker::addStream(GstPad *rtpPad, const QString &key)
{
    GstElement *decoder = makeElement("decodebin");
    // The pad callback gets just the decoder and the Mix, so the key travels on the decoder
    // itself.
    setStreamKey(decoder, key);
    // The handler owns a heap copy of the shared pointer, freed by the closure's destroy notify
    // when the handler goes away.
    g_signal_connect_data(
        decoder, "pad-added", G_CALLBACK(onDecodedPad), new std::shared_ptr<Mix>(m_mix),
        [](gpointer data, GClosure *) { delete static_cast<std::shared_ptr<Mix> *>(data); }, GConnectFlags(0));
    gst_bin_add(GST_BIN(m_mix->pipeline), decoder);
    // An element added to a running pipeline does not follow its state by itself; it is brought up
    // before the link so that the first packet meets an active pad.
    gst_element_sync_state_with_parent(decoder);
    GstRef<GstPad> sink(gst_element_get_static_pad(decoder, "sink"));
    gst_pad_link(rtpPad, sink.get());
}

void Speaker::onDecodedPad(GstElement *decoder, GstPad *pad, gpointer data)
{
    Mix &mix = **static_cast<std::shared_ptr<Mix> *>(data);
    const QString key = streamKey(decoder);
    GstElement *convert = makeElement("audioconvert");
    GstElement *resample = makeElement("audioresample");
    GstElement *volume = makeElement("volume");
    gst_bin_add_many(GST_BIN(mix.pipeline), convert, resample, volume, nullptr);
    linkChain({ convert, resample, volume });
    {
        // A level set before the stream arrived, say 0.5, is already in the record and reaches the
        // new element here; an unknown key starts at 1.0 and unmuted.
        const QMutexLocker locker(&mix.lock);
        Stream &stream = mix.streams[key];
        stream.volume = volume;
        apply(stream);
    }
    GstRef<GstPad> mixerPad(gst_element_request_pad_simple(mix.mixer, "sink_%u"));
    GstRef<GstPad> volumeOut(gst_element_get_static_pad(volume, "src"));
    gst_pad_link(volumeOut.get(), mixerPad.get());
    // Started from the mixer end backwards, with the decoded pad linked last, so no buffer reaches
    // an element that is not yet running.
    for (GstElement *element : { volume, resample, convert })
        gst_element_sync_state_with_parent(element);
    GstRef<GstPad> convertIn(gst_element_get_static_pad(convert, "sink"));
    gst_pad_link(pad, convertIn.get());
}

void Speaker::setVolume(const QString &key, double volume)
{
    const QMutexLocker locker(&m_mix->lock);
    Stream &stream = m_mix->streams[key];
    // Out-of-range requests are pulled to the nearest limit: 2.5 becomes 2.0 and -1 becomes 0.
    stream.level = std::clamp(volume, 0.0, 2.0);
    apply(stream);
}

void Speaker::setMuted(const QString &key, bool muted)
{
    const QMutexLocker locker(&m_mix->lock);
    Stream &stream = m_mix->streams[key];
    stream.muted = muted;
    apply(stream);
}

// Callers hold the Mix lock. Without a volume element the stream has not been decoded yet, and the
// values wait in the record.
void Speaker::apply(const Stream &stream)
{
    if (stream.volume)
        g_object_set(stream.volume, "volume", stream.level, "mute", gboolean(stream.muted), nullptr);
}

void Speaker::replaceSink(GstElement *sink)
{
    // Run at once when the pad is idle, else after the buffer in flight.
    GstRef<GstPad> out(gst_element_get_static_pad(m_mix->tail, "src"));
    // Sinking the floating reference keeps the replacement alive until the probe has run; the
    // destroy notify then drops that reference.
    gst_pad_add_probe(out.get(), GST_PAD_PROBE_TYPE_IDLE, swapWhenIdle,
        new SinkSwap { m_mix, GST_ELEMENT(gst_object_ref_sink(sink)) }, [](gpointer data) {
            auto *swap = static_cast<SinkSwap *>(data);
            gst_object_unref(swap->replacement);
            delete swap;
        });
}

GstPadProbeReturn Speaker::swapWhenIdle(GstPad *, GstPadProbeInfo *, gpointer data)
{
    auto *swap = static_cast<SinkSwap *>(data);
    Mix &mix = *swap->mix;
    const QMutexLocker locker(&mix.lock);
    // A replacement that is already the current sink is left alone, so running this twice for one
    // swap does no harm.
    if (swap->replacement != mix.sink)
        mix.sink = swapEndElement(GST_BIN(mix.pipeline), mix.sink, mix.tail, swap->replacement, false);
    return GST_PAD_PROBE_REMOVE;
}

} // namespace quenli::media::gst
