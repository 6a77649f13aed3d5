/*
 * Ties a track to its source and mute state, logging each mute request and reporting only real
 * changes of that state.
 */
#include "media/fake/fake_local_publication.h"

#include "media/fake/fake_media_engine.h"

namespace quenli::media::fake {

FakeLocalPublication::FakeLocalPublication(
    FakeMediaEngine &engine, TrackSource source, std::shared_ptr<Track> track, std::function<void()> changed)
    : m_engine(engine)
    , m_source(source)
    , m_track(std::move(track))
    , m_changed(std::move(changed))
{
}

void FakeLocalPublication::setMuted(bool muted)
{
    m_engine.record(muted ? QStringLiteral("publication.mute") : QStringLiteral("publication.unmute"),
        { { QStringLiteral("sid"), sid() }, { QStringLiteral("source"), sourceName(m_source) } });
    // Already logged by now; returning here keeps a repeated mute from queueing another hub pass.
    if (m_muted == muted)
        return;
    m_muted = muted;
    m_changed();
}

} // namespace quenli::media::fake
