#include "media/gst/microphone.h"

#include "media/gst/elements.h"

#include <gst/audio/audio.h>
#include <gst/rtp/rtp.h>

#include <cmath>

namespace quenli::media::gst {

namespace {

GstCaps *rtpCapsFor(quint32 ssrc)
{
    GstCaps *caps = gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, "audio", "encoding-name",
        G_TYPE_STRING, "OPUS", "payload", G_TYPE_INT, Microphone::kPayloadType, "clock-rate", G_TYPE_INT, 48000,
        "encoding-params", G_TYPE_STRING, "2", "ssrc", G_TYPE_UINT, ssrc, nullptr);
    // The extension as <direction, uri, attributes>: the server reads the
    // voice activity flag for its speaker detection.
    GValue extension = G_VALUE_INIT;
    gst_value_array_init(&extension, 3);
    for (const char *part : { "", "urn:ietf:params:rtp-hdrext:ssrc-audio-level", "vad=on" }) {
        GValue value = G_VALUE_INIT;
        g_value_init(&value, G_TYPE_STRING);
        g_value_set_string(&value, part);
        gst_value_array_append_and_take_value(&extension, &value);
    }
    gst_caps_set_value(caps, "extmap-1", &extension);
    g_value_unset(&extension);
    return caps;
}

} // namespace

Microphone::Microphone(GstElement *pipeline, GstElement *source, const MicrophoneSettings &settings)
    : m_pipeline(pipeline)
    , m_source(source)
    , m_levelName(uniqueName("mic-level"))
{
    m_convert = makeElement("audioconvert");
    GstElement *resample = makeElement("audioresample");
    GstElement *format = makeElement("capsfilter");
    GstCaps *raw = gst_caps_from_string("audio/x-raw,format=S16LE,rate=48000,channels=1");
    g_object_set(format, "caps", raw, nullptr);
    gst_caps_unref(raw);
    GstElement *dsp = makeElement("webrtcdsp");
    g_object_set(dsp, "echo-cancel", gboolean(settings.echoCancellation && !settings.echoProbe.isEmpty()),
        "noise-suppression", gboolean(settings.noiseSuppression), "gain-control", gboolean(settings.autoGainControl),
        "high-pass-filter", gboolean(settings.highPassFilter), nullptr);
    if (!settings.echoProbe.isEmpty())
        g_object_set(dsp, "probe", settings.echoProbe.toUtf8().constData(), nullptr);
    m_mute = makeElement("volume");
    GstElement *level = makeElement("level", m_levelName);
    g_object_set(
        level, "interval", guint64(50 * GST_MSECOND), "post-messages", TRUE, "audio-level-meta", TRUE, nullptr);
    GstElement *encoder = makeElement("opusenc");
    g_object_set(encoder, "bitrate", settings.bitrate, "dtx", gboolean(settings.dtx), nullptr);
    gst_util_set_object_arg(G_OBJECT(encoder), "audio-type", "voice");
    GstElement *payloader = makeElement("rtpopuspay");
    g_object_set(payloader, "pt", kPayloadType, "ssrc", settings.ssrc, nullptr);
    GstElement *extension = makeElement("rtphdrextclientaudiolevel");
    gst_rtp_header_extension_set_id(GST_RTP_HEADER_EXTENSION(extension), kAudioLevelExtensionId);
    g_signal_emit_by_name(payloader, "add-extension", extension);
    gst_object_unref(extension);

    gst_bin_add_many(
        GST_BIN(pipeline), m_source, m_convert, resample, format, dsp, m_mute, level, encoder, payloader, nullptr);
    linkChain({ m_source, m_convert, resample, format, dsp, m_mute, level, encoder, payloader });
    m_rtpCaps = rtpCapsFor(settings.ssrc);
    m_rtpPad.reset(gst_element_get_static_pad(payloader, "src"));

    auto shared = std::make_shared<Level>();
    const auto release = [](gpointer data) { delete static_cast<std::shared_ptr<Level> *>(data); };
    GstRef<GstPad> measured(gst_element_get_static_pad(level, "src"));
    gst_pad_add_probe(
        measured.get(), GST_PAD_PROBE_TYPE_BUFFER, onLevelBuffer, new std::shared_ptr<Level>(shared), release);
    GstRef<GstPad> encoded(gst_element_get_static_pad(encoder, "src"));
    gst_pad_add_probe(
        encoded.get(), GST_PAD_PROBE_TYPE_BUFFER, onEncodedBuffer, new std::shared_ptr<Level>(shared), release);
}

Microphone::~Microphone()
{
    if (m_rtpCaps)
        gst_caps_unref(m_rtpCaps);
}

void Microphone::setMuted(bool muted)
{
    g_object_set(m_mute, "mute", gboolean(muted), nullptr);
}

void Microphone::replaceSource(GstElement *source)
{
    m_source = swapEndElement(GST_BIN(m_pipeline), m_source, m_convert, source, true);
}

GstPadProbeReturn Microphone::onLevelBuffer(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    Level &level = **static_cast<std::shared_ptr<Level> *>(data);
    if (GstAudioLevelMeta *meta = gst_buffer_get_audio_level_meta(GST_PAD_PROBE_INFO_BUFFER(info))) {
        // The meter has no voice detector: anything louder than a quiet room.
        constexpr guint8 kVoiceDbov = 50;
        level.dbov = meta->level;
        level.voice = meta->voice_activity || meta->level < kVoiceDbov;
    }
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn Microphone::onEncodedBuffer(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    // The encoder drops the level's meta, and the payloader's extension
    // reads it from the encoded buffer.
    const Level &level = **static_cast<std::shared_ptr<Level> *>(data);
    GstBuffer *buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    if (!gst_buffer_get_audio_level_meta(buffer))
        gst_buffer_add_audio_level_meta(buffer, guint8(level.dbov.load()), level.voice.load());
    return GST_PAD_PROBE_OK;
}

} // namespace quenli::media::gst
