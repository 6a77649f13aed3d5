#pragma once

#include "media/gst/protocol/livekit_models.pb.h"
#include "media/track.h"
#include "media/track_publication.h"

#include <functional>
#include <memory>

namespace quenli::media::gst {

/// An audio track of a room. A remote track's volume reaches its playback
/// chain through `apply`.
class GstAudioTrack final : public AudioTrack {
    Q_OBJECT
public:
    GstAudioTrack(QString sid, std::function<void(double)> apply = {});
    QString sid() const override { return m_sid; }
    void setVolume(double volume) override;
    double volume() const override { return m_volume; }

private:
    QString m_sid;
    std::function<void(double)> m_apply;
    double m_volume = 1.0;
};

/// The microphone as this client publishes it. The sid is the server's,
/// empty until the server confirms the track.
class GstLocalPublication final : public LocalTrackPublication {
    Q_OBJECT
public:
    /// `onMute` applies a change of the muted state (capture and server).
    GstLocalPublication(QString clientId, std::function<void(bool)> onMute);
    QString sid() const override { return m_sid; }
    TrackKind kind() const override { return TrackKind::Audio; }
    TrackSource source() const override { return TrackSource::Microphone; }
    bool isMuted() const override { return m_muted; }
    Track *track() const override { return m_track.get(); }
    void mute() override { setMuted(true); }
    void unmute() override { setMuted(false); }

    const QString &clientId() const { return m_clientId; }
    void setSid(const QString &sid) { m_sid = sid; }

private:
    void setMuted(bool muted);

    QString m_clientId;
    QString m_sid;
    std::function<void(bool)> m_onMute;
    std::unique_ptr<GstAudioTrack> m_track;
    bool m_muted = false;
};

/// Another participant's track as the server describes it; the track itself
/// arrives when the subscriber connection carries its stream.
class GstRemotePublication final : public RemoteTrackPublication {
    Q_OBJECT
public:
    /// `onEnabled` asks the server to resume or stop forwarding the track.
    GstRemotePublication(const livekit::TrackInfo &info, std::function<void(bool)> onEnabled);
    QString sid() const override { return m_sid; }
    TrackKind kind() const override { return m_kind; }
    TrackSource source() const override { return m_source; }
    bool isMuted() const override { return m_muted; }
    Track *track() const override { return m_track.get(); }
    void enable() override { setEnabled(true); }
    void disable() override { setEnabled(false); }
    bool isEnabled() const override { return m_enabled; }

    void update(const livekit::TrackInfo &info);
    void setTrack(std::unique_ptr<Track> track) { m_track = std::move(track); }

private:
    void setEnabled(bool enabled);

    QString m_sid;
    TrackKind m_kind;
    TrackSource m_source;
    bool m_muted = false;
    bool m_enabled = true;
    std::function<void(bool)> m_onEnabled;
    std::unique_ptr<Track> m_track;
};

TrackSource trackSourceOf(livekit::TrackSource source);

} // namespace quenli::media::gst
