#pragma once

#include "media/gst/gst_ptr.h"

#include <QString>

#include <atomic>
#include <memory>

namespace quenli::media::gst {

struct MicrophoneSettings {
    bool echoCancellation = true;
    bool noiseSuppression = true;
    bool autoGainControl = true;
    bool highPassFilter = true;
    /// The name of the playback side's echo probe (echo cancellation only).
    QString echoProbe;
    int bitrate = 48'000;
    bool dtx = true;
    /// Fixed so that a track added while playing is offered with its SSRC.
    quint32 ssrc = 0;
};

/// The capture chain in a sending pipeline: source, voice processing, a
/// level meter, Opus and the payloader with the audio-level header
/// extension. Its RTP pad feeds a peer connection's send transceiver.
class Microphone {
public:
    static constexpr int kPayloadType = 111;
    static constexpr int kAudioLevelExtensionId = 1;

    /// Adds its elements to `pipeline`; takes `source` (a floating element).
    Microphone(GstElement *pipeline, GstElement *source, const MicrophoneSettings &settings);
    ~Microphone();
    Microphone(const Microphone &) = delete;
    Microphone &operator=(const Microphone &) = delete;

    GstPad *rtpPad() const { return m_rtpPad.get(); }
    /// The RTP caps the payloader sends: payload type, SSRC, extension.
    GstCaps *rtpCaps() const { return m_rtpCaps; }
    /// The name of the `level` element, whose messages give the talking level.
    QString levelElement() const { return m_levelName; }

    /// Muted sends silence (Opus DTX makes it a trickle of tiny packets).
    void setMuted(bool muted);
    /// Swaps the capture source while the chain keeps running.
    void replaceSource(GstElement *source);

private:
    /// What the streaming threads share; it outlives this object for as
    /// long as the pipeline holds the probes.
    struct Level {
        /// -dBov (0 loudest, 127 silence) for the header extension.
        std::atomic<int> dbov { 127 };
        std::atomic<bool> voice { false };
    };
    static GstPadProbeReturn onLevelBuffer(GstPad *pad, GstPadProbeInfo *info, gpointer level);
    static GstPadProbeReturn onEncodedBuffer(GstPad *pad, GstPadProbeInfo *info, gpointer level);

    GstElement *m_pipeline;
    GstElement *m_source = nullptr;
    GstElement *m_convert = nullptr;
    GstElement *m_mute = nullptr;
    GstRef<GstPad> m_rtpPad;
    GstCaps *m_rtpCaps = nullptr;
    QString m_levelName;
};

} // namespace quenli::media::gst
