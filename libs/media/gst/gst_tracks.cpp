#include "media/gst/gst_tracks.h"

#include <algorithm>

namespace quenli::media::gst {

GstAudioTrack::GstAudioTrack(QString sid, std::function<void(double)> apply)
    : m_sid(std::move(sid))
    , m_apply(std::move(apply))
{
}

void GstAudioTrack::setVolume(double volume)
{
    m_volume = std::clamp(volume, 0.0, 2.0);
    if (m_apply)
        m_apply(m_volume);
}

GstLocalPublication::GstLocalPublication(QString clientId, std::function<void(bool)> onMute)
    : m_clientId(std::move(clientId))
    , m_onMute(std::move(onMute))
    , m_track(std::make_unique<GstAudioTrack>(m_clientId))
{
}

void GstLocalPublication::setMuted(bool muted)
{
    if (m_muted == muted)
        return;
    m_muted = muted;
    m_onMute(muted);
}

TrackSource trackSourceOf(livekit::TrackSource source)
{
    switch (source) {
    case livekit::MICROPHONE:
        return TrackSource::Microphone;
    case livekit::CAMERA:
        return TrackSource::Camera;
    case livekit::SCREEN_SHARE:
        return TrackSource::ScreenShare;
    case livekit::SCREEN_SHARE_AUDIO:
        return TrackSource::ScreenShareAudio;
    default:
        return TrackSource::Unknown;
    }
}

GstRemotePublication::GstRemotePublication(const livekit::TrackInfo &info, std::function<void(bool)> onEnabled)
    : m_sid(QString::fromStdString(info.sid()))
    , m_kind(info.type() == livekit::VIDEO ? TrackKind::Video : TrackKind::Audio)
    , m_source(trackSourceOf(info.source()))
    , m_muted(info.muted())
    , m_onEnabled(std::move(onEnabled))
{
}

void GstRemotePublication::update(const livekit::TrackInfo &info)
{
    m_muted = info.muted();
}

void GstRemotePublication::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    m_onEnabled(enabled);
}

} // namespace quenli::media::gst
