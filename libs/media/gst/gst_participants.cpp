#include "media/gst/gst_participants.h"

#include "core/errors.h"
#include "media/gst/gst_media_room.h"

#include <QSet>

namespace quenli::media::gst {

namespace {

[[noreturn]] void noVideo()
{
    throw core::PlainError(QStringLiteral("Video is not available yet."));
}

} // namespace

ParticipantIds ParticipantIds::from(const livekit::ParticipantInfo &info)
{
    return { QString::fromStdString(info.sid()), QString::fromStdString(info.identity()),
        QString::fromStdString(info.name()), QString::fromStdString(info.metadata()) };
}

GstRemoteParticipant::GstRemoteParticipant(ParticipantIds ids, std::function<void(QString, bool)> onEnabled)
    : m_ids(std::move(ids))
    , m_onEnabled(std::move(onEnabled))
{
}

GstRemoteParticipant::~GstRemoteParticipant() = default;

QList<TrackPublication *> GstRemoteParticipant::publications() const
{
    QList<TrackPublication *> all;
    for (const auto &publication : m_publications)
        all.append(publication.get());
    return all;
}

QList<RemoteTrackPublication *> GstRemoteParticipant::remotePublications() const
{
    QList<RemoteTrackPublication *> all;
    for (const auto &publication : m_publications)
        all.append(publication.get());
    return all;
}

GstRemotePublication *GstRemoteParticipant::publication(const QString &trackSid) const
{
    for (const auto &publication : m_publications) {
        if (publication->sid() == trackSid)
            return publication.get();
    }
    return nullptr;
}

void GstRemoteParticipant::update(const livekit::ParticipantInfo &info)
{
    m_ids = ParticipantIds::from(info);
    QSet<QString> present;
    for (const livekit::TrackInfo &track : info.tracks()) {
        const QString sid = QString::fromStdString(track.sid());
        present.insert(sid);
        if (GstRemotePublication *known = publication(sid)) {
            known->update(track);
        } else {
            m_publications.push_back(std::make_unique<GstRemotePublication>(
                track, [this, sid](bool enabled) { m_onEnabled(sid, enabled); }));
        }
    }
    std::erase_if(m_publications, [&](const auto &publication) { return !present.contains(publication->sid()); });
}

GstLocalParticipant::GstLocalParticipant(GstMediaRoom &room, ParticipantIds ids)
    : m_room(room)
    , m_ids(std::move(ids))
{
}

GstLocalParticipant::~GstLocalParticipant() = default;

QList<TrackPublication *> GstLocalParticipant::publications() const
{
    if (!m_microphone)
        return {};
    return { m_microphone.get() };
}

QList<LocalTrackPublication *> GstLocalParticipant::localPublications() const
{
    if (!m_microphone)
        return {};
    return { m_microphone.get() };
}

QCoro::Task<> GstLocalParticipant::setMicrophoneEnabled(bool enabled)
{
    // Turning the microphone off keeps its publication, muted, as the
    // server's own clients do; on again unmutes it.
    if (m_microphone) {
        enabled ? m_microphone->unmute() : m_microphone->mute();
        co_return;
    }
    if (enabled)
        co_await m_room.publishMicrophone();
}

QCoro::Task<> GstLocalParticipant::setCameraEnabled(bool enabled)
{
    if (enabled)
        noVideo();
    co_return;
}

QCoro::Task<> GstLocalParticipant::unpublishTrack(Track *track)
{
    if (track && track->kind() == TrackKind::Video)
        noVideo();
    co_return;
}

QCoro::Task<> GstLocalParticipant::setScreenShareEnabled(bool enabled, bool)
{
    if (enabled)
        noVideo();
    co_return;
}

QCoro::Task<> GstLocalParticipant::publishVideoTrack(std::shared_ptr<LocalVideoTrack>, VideoPublishOptions)
{
    noVideo();
    co_return;
}

} // namespace quenli::media::gst
