/*
 * Keeps the track publications of the people in a room and turns requests to switch a local device
 * on or off into work for the room. A remote participant mirrors the server's track list and
 * reports enable changes through a callback that carries the track sid. The local participant owns
 * its microphone and video publications, but the room does the publishing and calls back to add,
 * find and take videos. Those room calls suspend, and the lists can change meanwhile. The pointers
 * handed out are borrowed from these lists.
 */
#include "media/gst/gst_participants.h"

#include "core/errors.h"
#include "media/gst/gst_media_room.h"

#include <QPointer>
#include <QSet>

#include <algorithm>

namespace quenli::media::gst {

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

// The message is taken as the full track list. With A and B known and B and C reported, B is
// updated in place, C is created and A is destroyed; an empty list removes them all. Updating in
// place keeps pointers to B valid.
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
            // The callback captures this participant, which owns the publication and so must stay
            // at the same address while the publication lives.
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
    QList<TrackPublication *> all;
    for (LocalTrackPublication *publication : localPublications())
        all.append(publication);
    return all;
}

// The microphone comes first when there is one, then the videos in the order they were added.
QList<LocalTrackPublication *> GstLocalParticipant::localPublications() const
{
    QList<LocalTrackPublication *> all;
    if (m_microphone)
        all.append(m_microphone.get());
    for (const auto &video : m_videos)
        all.append(video.get());
    return all;
}

void GstLocalParticipant::addVideo(std::unique_ptr<GstLocalVideoPublication> publication)
{
    m_videos.push_back(std::move(publication));
}

std::unique_ptr<GstLocalVideoPublication> GstLocalParticipant::takeVideo(const GstLocalVideoPublication *publication)
{
    const auto found
        = std::find_if(m_videos.begin(), m_videos.end(), [&](const auto &video) { return video.get() == publication; });
    if (found == m_videos.end())
        return nullptr;
    // Ownership moves out before the erase, so the slot removed is empty and the caller decides
    // when the publication dies. An unknown pointer gives null instead.
    std::unique_ptr<GstLocalVideoPublication> taken = std::move(*found);
    m_videos.erase(found);
    return taken;
}

GstLocalVideoPublication *GstLocalParticipant::videoWithClientId(const QString &clientId) const
{
    for (const auto &video : m_videos) {
        if (video->clientId() == clientId)
            return video.get();
    }
    return nullptr;
}

QList<GstLocalVideoPublication *> GstLocalParticipant::videosFrom(TrackSource source) const
{
    QList<GstLocalVideoPublication *> found;
    for (const auto &video : m_videos) {
        if (video->source() == source)
            found.append(video.get());
    }
    return found;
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

// Unlike the microphone, the camera is unpublished when turned off, so turning it on again makes a
// new publication. Turning it on twice keeps the first.
QCoro::Task<> GstLocalParticipant::setCameraEnabled(bool enabled)
{
    if (enabled) {
        if (videosFrom(TrackSource::Camera).isEmpty())
            co_await m_room.publishCamera();
        co_return;
    }
    co_await unpublishAll(TrackSource::Camera);
}

QCoro::Task<> GstLocalParticipant::unpublishTrack(Track *track)
{
    for (const auto &video : m_videos) {
        if (track && video->track() == track) {
            co_await m_room.unpublishVideo(video->clientId());
            // Leaving at once matters: the room has erased the entry from the list this loop
            // walks, so its iterator can't be advanced.
            co_return;
        }
    }
}

QCoro::Task<> GstLocalParticipant::unpublishAll(TrackSource source)
{
    // The ids are copied first because each unpublish removes an entry and suspends. An id whose
    // video has gone by its turn is ignored by the room.
    QStringList clientIds;
    for (GstLocalVideoPublication *video : videosFrom(source))
        clientIds.append(video->clientId());
    // The room may end meanwhile and take this participant with it.
    const QPointer<GstLocalParticipant> self(this);
    for (const QString &clientId : clientIds) {
        if (!self)
            co_return;
        co_await m_room.unpublishVideo(clientId);
    }
}

QCoro::Task<> GstLocalParticipant::setScreenShareEnabled(bool enabled, bool)
{
    // No share audio on Linux: the one system-wide source, the output's
    // monitor, carries the call itself, so the others would hear themselves.
    if (enabled) {
        // Tracks given to publishVideoTrack count here too, as they are published with the same
        // source: while one is up, no default screen is added, and turning sharing off ends it as
        // well.
        if (videosFrom(TrackSource::ScreenShare).isEmpty())
            co_await m_room.publishDefaultScreen();
        co_return;
    }
    co_await unpublishAll(TrackSource::ScreenShare);
}

QCoro::Task<> GstLocalParticipant::publishVideoTrack(
    std::shared_ptr<LocalVideoTrack> track, VideoPublishOptions options)
{
    // The cast also yields null for a null track, so that ends in the same error.
    auto own = std::dynamic_pointer_cast<GstLocalVideoTrack>(track);
    if (!own)
        throw core::PlainError(QStringLiteral("This video was not made by this engine."));
    co_await m_room.publishVideo(std::move(own), TrackSource::ScreenShare, std::move(options));
}

} // namespace quenli::media::gst
