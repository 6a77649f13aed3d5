/*
 * Models the client's own side of a room as a fixed identity plus a list of publications it owns.
 * The list accessors hand out raw pointers to those publications, valid until the track is
 * unpublished or the participant is destroyed; the coroutine methods change the list after a wait.
 */
#pragma once

#include "media/fake/fake_local_publication.h"
#include "media/local_participant.h"

#include <vector>

namespace quenli::media::fake {

class FakeMediaEngine;

/// This client in a fake room; what it publishes the hub shows to the others.
class FakeLocalParticipant final : public LocalParticipant {
    Q_OBJECT
public:
    struct Identity {
        QString identity;
        QString name;
        QString metadata;
        // New for each connect, while identity comes from the token; other rooms match
        // participants by this sid.
        QString sid;
    };

    /// `changed` runs after every change the other rooms should see.
    FakeLocalParticipant(FakeMediaEngine &engine, Identity who, std::function<void()> changed);
    ~FakeLocalParticipant() override;

    QString identity() const override { return m_who.identity; }
    QString name() const override { return m_who.name; }
    QString metadata() const override { return m_who.metadata; }
    QString sid() const override { return m_who.sid; }
    QList<TrackPublication *> publications() const override;
    QList<LocalTrackPublication *> localPublications() const override;
    LocalTrackPublication *microphonePublication() const override;
    bool isMicrophoneEnabled() const override;
    [[nodiscard]] QCoro::Task<> setMicrophoneEnabled(bool enabled) override;
    [[nodiscard]] QCoro::Task<> setCameraEnabled(bool enabled) override;
    [[nodiscard]] QCoro::Task<> unpublishTrack(Track *track) override;
    [[nodiscard]] QCoro::Task<> setScreenShareEnabled(bool enabled, bool captureAudio) override;
    [[nodiscard]] QCoro::Task<> publishVideoTrack(
        std::shared_ptr<LocalVideoTrack> track, VideoPublishOptions options) override;
    double audioLevel() const override;

private:
    void publish(TrackSource source, std::shared_ptr<Track> track);
    void unpublishWhere(const std::function<bool(const FakeLocalPublication &)> &which);

    FakeMediaEngine &m_engine;
    Identity m_who;
    // Copied into each publication, so a mute reports the same way as an added or removed track.
    std::function<void()> m_changed;
    // Held by unique_ptr so that pointers handed out stay valid while the vector grows or closes
    // gaps.
    std::vector<std::unique_ptr<FakeLocalPublication>> m_publications;
};

} // namespace quenli::media::fake
