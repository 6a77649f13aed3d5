/*
 * Turns requests to mute, share or publish into changes to one list of owned publications. Each
 * asynchronous method logs the call, waits in the engine's step() under a shorter operation name,
 * checks that the participant still exists, and only then changes the list. publish() and
 * unpublishWhere() are the two places that add or remove entries, and both run m_changed
 * afterwards so that the room can have the hub update the other clients. Muting keeps the entry
 * and reports through the publication instead.
 */
#include "media/fake/fake_local_participant.h"

#include "media/fake/fake_audio_track.h"
#include "media/fake/fake_media_engine.h"
#include "media/fake/fake_video_track.h"

#include <QPointer>

namespace quenli::media::fake {

FakeLocalParticipant::FakeLocalParticipant(FakeMediaEngine &engine, Identity who, std::function<void()> changed)
    : m_engine(engine)
    , m_who(std::move(who))
    , m_changed(std::move(changed))
{
}

FakeLocalParticipant::~FakeLocalParticipant() = default;

QList<TrackPublication *> FakeLocalParticipant::publications() const
{
    QList<TrackPublication *> all;
    for (const auto &publication : m_publications)
        all.append(publication.get());
    return all;
}

QList<LocalTrackPublication *> FakeLocalParticipant::localPublications() const
{
    QList<LocalTrackPublication *> all;
    for (const auto &publication : m_publications)
        all.append(publication.get());
    return all;
}

LocalTrackPublication *FakeLocalParticipant::microphonePublication() const
{
    for (const auto &publication : m_publications) {
        if (publication->source() == TrackSource::Microphone)
            return publication.get();
    }
    return nullptr;
}

bool FakeLocalParticipant::isMicrophoneEnabled() const
{
    const LocalTrackPublication *microphone = microphonePublication();
    return microphone && !microphone->isMuted();
}

QCoro::Task<> FakeLocalParticipant::setMicrophoneEnabled(bool enabled)
{
    // The log name and the step name differ: fail("microphone") makes this call fail, while
    // operations("local.setMicrophoneEnabled") finds it.
    m_engine.record(QStringLiteral("local.setMicrophoneEnabled"), { { QStringLiteral("enabled"), enabled } });
    // The participant may be deleted during the wait, so the QPointer is taken before it and no
    // member is touched after it without a check.
    QPointer<FakeLocalParticipant> self(this);
    co_await m_engine.step(QStringLiteral("microphone"));
    if (!self)
        co_return;
    // Disabling only mutes, so the sid survives a later enable; disabling before the first enable
    // changes nothing. The cast holds because m_publications contains nothing but
    // FakeLocalPublication objects.
    if (auto *microphone = static_cast<FakeLocalPublication *>(microphonePublication()))
        microphone->setMuted(!enabled);
    else if (enabled)
        publish(TrackSource::Microphone, std::make_shared<FakeAudioTrack>(m_engine, m_engine.nextSid(u"TR_")));
}

QCoro::Task<> FakeLocalParticipant::setCameraEnabled(bool enabled)
{
    m_engine.record(QStringLiteral("local.setCameraEnabled"), { { QStringLiteral("enabled"), enabled } });
    QPointer<FakeLocalParticipant> self(this);
    co_await m_engine.step(QStringLiteral("camera"));
    if (!self)
        co_return;
    // Unlike the microphone, a disabled camera is unpublished, so enabling it again gives a new
    // sid, such as TR_3 after TR_2. Enabling it while published changes nothing.
    if (!enabled)
        unpublishWhere([](const FakeLocalPublication &p) { return p.source() == TrackSource::Camera; });
    else if (std::none_of(m_publications.cbegin(), m_publications.cend(),
                 [](const auto &p) { return p->source() == TrackSource::Camera; }))
        publish(TrackSource::Camera, std::make_shared<FakeVideoTrack>(m_engine.nextSid(u"TR_")));
}

QCoro::Task<> FakeLocalParticipant::unpublishTrack(Track *track)
{
    // Copied before the wait because the caller's track may be gone afterwards; matching later
    // uses the sid alone.
    const QString sid = track ? track->sid() : QString();
    m_engine.record(QStringLiteral("local.unpublishTrack"), { { QStringLiteral("sid"), sid } });
    QPointer<FakeLocalParticipant> self(this);
    co_await m_engine.step(QStringLiteral("unpublish"));
    if (!self)
        co_return;
    unpublishWhere([&](const FakeLocalPublication &p) { return p.sid() == sid; });
}

QCoro::Task<> FakeLocalParticipant::setScreenShareEnabled(bool enabled, bool captureAudio)
{
    m_engine.record(QStringLiteral("local.setScreenShareEnabled"),
        { { QStringLiteral("enabled"), enabled }, { QStringLiteral("captureAudio"), captureAudio } });
    QPointer<FakeLocalParticipant> self(this);
    co_await m_engine.step(QStringLiteral("screenShare"));
    if (!self)
        co_return;
    if (!enabled) {
        unpublishWhere([](const FakeLocalPublication &p) {
            return p.source() == TrackSource::ScreenShare || p.source() == TrackSource::ScreenShareAudio;
        });
        co_return;
    }
    // With captureAudio two entries are added and m_changed runs twice; the hub folds both into
    // one queued pass.
    publish(TrackSource::ScreenShare, std::make_shared<FakeVideoTrack>(m_engine.nextSid(u"TR_")));
    if (captureAudio)
        publish(TrackSource::ScreenShareAudio, std::make_shared<FakeAudioTrack>(m_engine, m_engine.nextSid(u"TR_")));
}

QCoro::Task<> FakeLocalParticipant::publishVideoTrack(
    std::shared_ptr<LocalVideoTrack> track, VideoPublishOptions options)
{
    // An unset frame rate or bitrate is logged as an invalid QVariant, so the key is present
    // either way.
    m_engine.record(QStringLiteral("local.publishVideoTrack"),
        { { QStringLiteral("sid"), track ? track->sid() : QString() }, { QStringLiteral("codec"), options.codec },
            { QStringLiteral("maxFramerate"), options.maxFramerate ? QVariant(*options.maxFramerate) : QVariant() },
            { QStringLiteral("maxBitrate"), options.maxBitrate ? QVariant(*options.maxBitrate) : QVariant() },
            { QStringLiteral("simulcast"), options.simulcast }, { QStringLiteral("backupCodec"), options.backupCodec },
            { QStringLiteral("backupSimulcast"), options.backupSimulcast },
            { QStringLiteral("degradationPreference"), options.degradationPreference } });
    QPointer<FakeLocalParticipant> self(this);
    co_await m_engine.step(QStringLiteral("publishVideo"));
    // A null track is still logged and waits like any other, but must stop here:
    // FakeLocalPublication dereferences its track for sid() and kind().
    if (!self || !track)
        co_return;
    publish(TrackSource::ScreenShare, std::move(track));
}

double FakeLocalParticipant::audioLevel() const
{
    return m_engine.localAudioLevel();
}

void FakeLocalParticipant::publish(TrackSource source, std::shared_ptr<Track> track)
{
    m_publications.push_back(std::make_unique<FakeLocalPublication>(m_engine, source, std::move(track), m_changed));
    m_changed();
}

void FakeLocalParticipant::unpublishWhere(const std::function<bool(const FakeLocalPublication &)> &which)
{
    // One call raises at most one change however many entries go: ending a screen share with audio
    // gives one, and a predicate that matches nothing gives none.
    const auto removed = std::erase_if(m_publications, [&](const auto &p) { return which(*p); });
    if (removed > 0)
        m_changed();
}

} // namespace quenli::media::fake
