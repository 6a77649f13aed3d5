/*
 * Presents a track received from another participant together with its mute and enabled flags.
 * Enabling and disabling share one private setter that also records the call with the engine,
 * while setMuted changes only the flag.
 */
#pragma once

#include "media/track.h"
#include "media/track_publication.h"

#include <memory>

namespace quenli::media::fake {

class FakeMediaEngine;

/// Another client's publication as this room receives it.
class FakeRemotePublication final : public RemoteTrackPublication {
    Q_OBJECT
public:
    FakeRemotePublication(FakeMediaEngine &engine, QString identity, TrackSource source, std::unique_ptr<Track> track);

    // Read from the track, like the kind below, so the track must not be null.
    QString sid() const override { return m_track->sid(); }
    TrackKind kind() const override { return m_track->kind(); }
    TrackSource source() const override { return m_source; }
    bool isMuted() const override { return m_muted; }
    Track *track() const override { return m_track.get(); }
    void enable() override { setEnabled(true); }
    void disable() override { setEnabled(false); }
    bool isEnabled() const override { return m_enabled; }

    void setMuted(bool muted) { m_muted = muted; }

private:
    void setEnabled(bool enabled);

    // Held by reference: the engine must outlive the publication.
    FakeMediaEngine &m_engine;
    QString m_identity;
    TrackSource m_source;
    std::unique_ptr<Track> m_track;
    bool m_muted = false;
    bool m_enabled = true;
};

} // namespace quenli::media::fake
