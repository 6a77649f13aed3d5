/*
 * Pairs a shared track with a source and a mute flag. The sid and kind come from the track, and
 * mute() and unmute() both go through setMuted(), which logs and reports the change.
 */
#pragma once

#include "media/track.h"
#include "media/track_publication.h"

#include <functional>
#include <memory>

namespace quenli::media::fake {

class FakeMediaEngine;

/// A track this client publishes.
class FakeLocalPublication final : public LocalTrackPublication {
    Q_OBJECT
public:
    FakeLocalPublication(
        FakeMediaEngine &engine, TrackSource source, std::shared_ptr<Track> track, std::function<void()> changed);

    QString sid() const override { return m_track->sid(); }
    TrackKind kind() const override { return m_track->kind(); }
    TrackSource source() const override { return m_source; }
    bool isMuted() const override { return m_muted; }
    Track *track() const override { return m_track.get(); }
    void mute() override { setMuted(true); }
    void unmute() override { setMuted(false); }

    void setMuted(bool muted);

private:
    FakeMediaEngine &m_engine;
    TrackSource m_source;
    // Must not be null, since sid() and kind() dereference it.
    std::shared_ptr<Track> m_track;
    std::function<void()> m_changed;
    bool m_muted = false;
};

} // namespace quenli::media::fake
