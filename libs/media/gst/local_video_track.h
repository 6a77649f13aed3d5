#pragma once

#include "media/gst/video_sender.h"
#include "media/track.h"
#include "media/track_publication.h"

#include <QMutex>

#include <atomic>
#include <functional>
#include <memory>

namespace quenli::media::gst {

/// A camera or screen this client captures. The preview reaches
/// frameReady on the thread that owns the track, latest frame only.
class GstLocalVideoTrack final : public LocalVideoTrack {
    Q_OBJECT
public:
    /// Starts capturing at once; throws `failure` when the source does not start.
    static std::shared_ptr<GstLocalVideoTrack> start(
        GstElement *source, VideoCapture capture, ScreenShareCaptureOptions options, const QString &failure);
    ~GstLocalVideoTrack() override;

    QString sid() const override { return m_sid; }
    ScreenShareCaptureOptions captureOptions() const override { return m_options; }

    VideoSender &sender() { return *m_sender; }
    void setSid(const QString &sid) { m_sid = sid; }

private:
    GstLocalVideoTrack(ScreenShareCaptureOptions options);
    void offer(QImage frame);
    void deliver();

    ScreenShareCaptureOptions m_options;
    QString m_sid;
    QMutex m_lock;
    QImage m_latest;
    std::atomic<bool> m_posted { false };
    // Last, so that its streaming threads stop before the rest goes.
    std::unique_ptr<VideoSender> m_sender;
};

/// A published camera or screen: its RTP enters the publisher's pipeline
/// through an appsrc, which passes a receiver's keyframe requests back.
class GstLocalVideoPublication final : public LocalTrackPublication {
    Q_OBJECT
public:
    /// Starts the track's encoder; `onMute` tells the server of a mute.
    GstLocalVideoPublication(TrackSource source, std::shared_ptr<GstLocalVideoTrack> track,
        const VideoEncoding &encoding, GstElement *publisherPipeline, std::function<void(bool)> onMute);
    ~GstLocalVideoPublication() override;

    QString sid() const override { return m_sid; }
    TrackKind kind() const override { return TrackKind::Video; }
    TrackSource source() const override { return m_source; }
    bool isMuted() const override { return m_muted; }
    Track *track() const override { return m_track.get(); }
    void mute() override { setMuted(true); }
    void unmute() override { setMuted(false); }

    /// The send transceiver's track id, which the server echoes.
    const QString &clientId() const { return m_clientId; }
    void setClientId(const QString &clientId) { m_clientId = clientId; }
    void setSid(const QString &sid);
    /// The appsrc's pad, for the publisher's send transceiver.
    GstPad *rtpPad() const { return m_rtpPad.get(); }
    GstCaps *rtpCaps() const { return m_track->sender().rtpCaps(); }

private:
    void setMuted(bool muted);

    QString m_clientId;
    QString m_sid;
    TrackSource m_source;
    std::shared_ptr<GstLocalVideoTrack> m_track;
    std::function<void(bool)> m_onMute;
    GstRef<GstElement> m_appsrc;
    GstRef<GstPad> m_rtpPad;
    gulong m_probe = 0;
    bool m_muted = false;
};

} // namespace quenli::media::gst
