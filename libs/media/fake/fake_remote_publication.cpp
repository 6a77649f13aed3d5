/*
 * Switches a remote publication on or off by storing the flag and recording the call with the
 * engine.
 */
#include "media/fake/fake_remote_publication.h"

#include "media/fake/fake_media_engine.h"

namespace quenli::media::fake {

FakeRemotePublication::FakeRemotePublication(
    FakeMediaEngine &engine, QString identity, TrackSource source, std::unique_ptr<Track> track)
    : m_engine(engine)
    , m_identity(std::move(identity))
    , m_source(source)
    , m_track(std::move(track))
{
}

void FakeRemotePublication::setEnabled(bool enabled)
{
    // The operation is recorded even when the flag already had this value, so repeated calls show
    // up as separate entries.
    m_enabled = enabled;
    m_engine.record(enabled ? QStringLiteral("remote.enable") : QStringLiteral("remote.disable"),
        { { QStringLiteral("identity"), m_identity }, { QStringLiteral("sid"), sid() },
            { QStringLiteral("source"), sourceName(m_source) } });
}

} // namespace quenli::media::fake
