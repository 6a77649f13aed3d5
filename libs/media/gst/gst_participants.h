#pragma once

#include "media/gst/gst_tracks.h"
#include "media/gst/local_video_track.h"
#include "media/gst/protocol/livekit_models.pb.h"
#include "media/local_participant.h"
#include "media/remote_participant.h"

#include <memory>
#include <vector>

namespace quenli::media::gst {

class GstMediaRoom;

/// Who the server says a participant is: sid, identity, name, metadata.
struct ParticipantIds {
    QString sid;
    QString identity;
    QString name;
    QString metadata;
    static ParticipantIds from(const livekit::ParticipantInfo &info);
};

/// Another participant of a room, kept in step with the server's updates.
class GstRemoteParticipant final : public RemoteParticipant {
    Q_OBJECT
public:
    /// `onEnabled(trackSid, enabled)` for the publications' enable/disable.
    GstRemoteParticipant(ParticipantIds ids, std::function<void(QString, bool)> onEnabled);
    ~GstRemoteParticipant() override;
    QString identity() const override { return m_ids.identity; }
    QString name() const override { return m_ids.name; }
    QString metadata() const override { return m_ids.metadata; }
    QString sid() const override { return m_ids.sid; }
    QList<TrackPublication *> publications() const override;
    QList<RemoteTrackPublication *> remotePublications() const override;

    GstRemotePublication *publication(const QString &trackSid) const;
    /// Takes the server's view: new tracks added, muted flags, gone removed.
    void update(const livekit::ParticipantInfo &info);

private:
    ParticipantIds m_ids;
    std::function<void(QString, bool)> m_onEnabled;
    std::vector<std::unique_ptr<GstRemotePublication>> m_publications;
};

/// This client in a room; publishing goes through the room's connections.
class GstLocalParticipant final : public LocalParticipant {
    Q_OBJECT
public:
    GstLocalParticipant(GstMediaRoom &room, ParticipantIds ids);
    ~GstLocalParticipant() override;
    QString identity() const override { return m_ids.identity; }
    QString name() const override { return m_ids.name; }
    QString metadata() const override { return m_ids.metadata; }
    QString sid() const override { return m_ids.sid; }
    QList<TrackPublication *> publications() const override;

    QList<LocalTrackPublication *> localPublications() const override;
    LocalTrackPublication *microphonePublication() const override { return m_microphone.get(); }
    bool isMicrophoneEnabled() const override { return m_microphone && !m_microphone->isMuted(); }
    [[nodiscard]] QCoro::Task<> setMicrophoneEnabled(bool enabled) override;
    [[nodiscard]] QCoro::Task<> setCameraEnabled(bool enabled) override;
    [[nodiscard]] QCoro::Task<> unpublishTrack(Track *track) override;
    [[nodiscard]] QCoro::Task<> setScreenShareEnabled(bool enabled, bool captureAudio) override;
    [[nodiscard]] QCoro::Task<> publishVideoTrack(
        std::shared_ptr<LocalVideoTrack> track, VideoPublishOptions options) override;
    double audioLevel() const override { return m_audioLevel; }

    void setIds(ParticipantIds ids) { m_ids = std::move(ids); }
    void setAudioLevel(double level) { m_audioLevel = level; }
    void setMicrophone(std::unique_ptr<GstLocalPublication> publication) { m_microphone = std::move(publication); }
    GstLocalPublication *microphone() const { return m_microphone.get(); }

    void addVideo(std::unique_ptr<GstLocalVideoPublication> publication);
    /// Null when it is not (or no longer) published.
    std::unique_ptr<GstLocalVideoPublication> takeVideo(const GstLocalVideoPublication *publication);
    GstLocalVideoPublication *videoWithClientId(const QString &clientId) const;
    QList<GstLocalVideoPublication *> videosFrom(TrackSource source) const;

private:
    [[nodiscard]] QCoro::Task<> unpublishAll(TrackSource source);

    GstMediaRoom &m_room;
    ParticipantIds m_ids;
    std::unique_ptr<GstLocalPublication> m_microphone;
    std::vector<std::unique_ptr<GstLocalVideoPublication>> m_videos;
    double m_audioLevel = 0;
};

} // namespace quenli::media::gst
