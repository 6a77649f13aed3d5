/*
 * Stores the requested volume unchanged and logs each call with the track's sid in the engine it
 * was built on, even when the value repeats.
 */
#include "media/fake/fake_audio_track.h"

#include "media/fake/fake_media_engine.h"

namespace quenli::media::fake {

FakeAudioTrack::FakeAudioTrack(FakeMediaEngine &engine, QString sid)
    : m_engine(engine)
    , m_sid(std::move(sid))
{
}

void FakeAudioTrack::setVolume(double volume)
{
    m_volume = volume;
    m_engine.record(
        QStringLiteral("track.setVolume"), { { QStringLiteral("sid"), m_sid }, { QStringLiteral("volume"), volume } });
}

} // namespace quenli::media::fake
