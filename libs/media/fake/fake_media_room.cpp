/*
 * Joins one client to a hub room and mirrors the other clients as remote participants. connect()
 * reads the token, creates the local participant, optionally starts its microphone and enters the
 * hub; from then on the hub calls syncWith() on a later turn after a change. That call compares
 * peers by participant sid and tracks by track sid, creates or drops the copies and emits the
 * signals. The hub is held weakly, and coroutines that use members after a wait first check that
 * the room still exists.
 */
#include "media/fake/fake_media_room.h"

#include "core/errors.h"
#include "media/fake/fake_audio_track.h"
#include "media/fake/fake_media_engine.h"
#include "media/fake/fake_media_hub.h"
#include "media/fake/fake_video_track.h"
#include "media/fake/room_token.h"

#include <QPointer>

namespace quenli::media::fake {

FakeMediaRoom::FakeMediaRoom(FakeMediaEngine &engine, FakeMediaHub &hub, RoomOptions options)
    : m_engine(engine)
    , m_hub(&hub)
    , m_options(std::move(options))
{
}

FakeMediaRoom::~FakeMediaRoom()
{
    // Must happen here, before the QObject base clears the QPointers to this room: leave() still
    // finds the entry and reads the name.
    if (m_hub)
        m_hub->leave(this);
}

QList<RemoteParticipant *> FakeMediaRoom::remoteParticipants() const
{
    QList<RemoteParticipant *> all;
    for (const auto &remote : m_remotes)
        all.append(remote.get());
    return all;
}

FakeRemoteParticipant *FakeMediaRoom::remote(const QString &identity) const
{
    for (const auto &remote : m_remotes) {
        if (remote->identity() == identity)
            return remote.get();
    }
    return nullptr;
}

QCoro::Task<> FakeMediaRoom::connect(QString url, QString token, ConnectOptions options)
{
    m_engine.record(QStringLiteral("room.connect"),
        { { QStringLiteral("url"), url }, { QStringLiteral("microphone"), options.microphone },
            { QStringLiteral("camera"), options.camera }, { QStringLiteral("screen"), options.screen } });
    QPointer<FakeMediaRoom> self(this);
    co_await m_engine.step(QStringLiteral("connect"));
    if (!self)
        co_return;
    const std::optional<RoomToken> admitted = RoomToken::read(token, m_hub ? m_hub->secret() : QByteArray());
    if (!admitted)
        throw core::PlainError(QStringLiteral("the media server refused the token"));
    m_name = admitted->room;
    // A fresh PA_ sid per connect makes a rejoining client a new participant to the others, even
    // under the same identity.
    m_local = std::make_unique<FakeLocalParticipant>(m_engine,
        FakeLocalParticipant::Identity {
            admitted->identity, admitted->name, admitted->metadata, m_engine.nextSid(u"PA_") },
        [this] {
            if (m_hub)
                m_hub->changed(m_name);
        });
    if (options.microphone) {
        // A microphone that fails to start leaves the room connected without it.
        try {
            co_await m_local->setMicrophoneEnabled(true);
        } catch (const core::QuenliError &) {
        }
        if (!self)
            co_return;
    }
    // Joining comes last, so the others' first sync already finds a valid m_local and any
    // microphone publication.
    m_connected = true;
    if (m_hub)
        m_hub->join(this);
}

QCoro::Task<> FakeMediaRoom::disconnect()
{
    m_engine.record(QStringLiteral("room.disconnect"), {});
    QPointer<FakeMediaRoom> self(this);
    co_await m_engine.step(QStringLiteral("disconnect"));
    if (!self)
        co_return;
    // leave() queues a sync in which the others drop this client; no disconnected() signal is
    // emitted here, unlike in simulateDisconnected().
    m_connected = false;
    if (m_hub)
        m_hub->leave(this);
}

void FakeMediaRoom::simulateDisconnected()
{
    m_connected = false;
    if (m_hub)
        m_hub->leave(this);
    emit disconnected();
}

QCoro::Task<std::optional<QList<StatsReport>>> FakeMediaRoom::publisherStats()
{
    QPointer<FakeMediaRoom> self(this);
    co_await m_engine.step(QStringLiteral("stats"));
    // m_local is null until a token has been accepted, so stats before then are nullopt whatever
    // the engine holds.
    if (!self || !m_local)
        co_return std::nullopt;
    std::optional<QList<StatsReport>> stats = m_engine.stats();
    co_return stats;
}

QCoro::Task<> FakeMediaRoom::setAudioInputDevice(QString deviceId)
{
    return switchDevice(QStringLiteral("setAudioInputDevice"), std::move(deviceId));
}

QCoro::Task<> FakeMediaRoom::setAudioOutputDevice(QString deviceId)
{
    return switchDevice(QStringLiteral("setAudioOutputDevice"), std::move(deviceId));
}

QCoro::Task<> FakeMediaRoom::setVideoInputDevice(QString deviceId)
{
    return switchDevice(QStringLiteral("setVideoInputDevice"), std::move(deviceId));
}

QCoro::Task<> FakeMediaRoom::switchDevice(QString op, QString deviceId)
{
    // Logged with the prefix but held or failed without it: operations("room.setAudioInputDevice")
    // against fail("setAudioInputDevice").
    m_engine.record(QStringLiteral("room.") + op, { { QStringLiteral("deviceId"), deviceId } });
    co_await m_engine.step(op);
}

void FakeMediaRoom::syncWith(const QList<FakeMediaRoom *> &peers)
{
    QSet<QString> present;
    for (const FakeMediaRoom *peer : peers)
        present.insert(peer->m_local->sid());
    for (auto it = m_remotes.begin(); it != m_remotes.end();) {
        if (present.contains((*it)->sid())) {
            ++it;
            continue;
        }
        // Taken out of the list before the signal, so remoteParticipants() no longer shows it, yet
        // kept alive until the event loop runs the deferred delete, so handlers can still read it.
        FakeRemoteParticipant *gone = it->release();
        it = m_remotes.erase(it);
        emit participantDisconnected(gone);
        gone->deleteLater();
    }
    for (FakeMediaRoom *peer : peers) {
        const FakeLocalParticipant &local = *peer->m_local;
        FakeRemoteParticipant *remote = nullptr;
        for (const auto &candidate : m_remotes) {
            if (candidate->sid() == local.sid())
                remote = candidate.get();
        }
        if (!remote) {
            m_remotes.push_back(
                std::make_unique<FakeRemoteParticipant>(local.identity(), local.name(), local.metadata(), local.sid()));
            remote = m_remotes.back().get();
            emit participantConnected(remote);
        }
        // Tracks follow participantConnected, so listeners know the participant before its first
        // trackSubscribed.
        syncPublications(*remote, local);
    }
}

void FakeMediaRoom::syncPublications(FakeRemoteParticipant &remote, const FakeLocalParticipant &peer)
{
    QSet<QString> kept;
    QList<FakeRemotePublication *> added;
    for (LocalTrackPublication *source : peer.localPublications()) {
        kept.insert(source->sid());
        if (FakeRemotePublication *known = remote.publication(source->sid())) {
            known->setMuted(source->isMuted());
            continue;
        }
        std::unique_ptr<Track> track;
        if (source->kind() == TrackKind::Audio) {
            // Built on the receiving room's engine, so volume changes are logged for the listening
            // client.
            track = std::make_unique<FakeAudioTrack>(m_engine, source->sid());
        } else {
            auto video = std::make_unique<FakeVideoTrack>(source->sid());
            // The cast gives null for a video track of another class; the copy is then made
            // without being linked to the original.
            if (auto *original = qobject_cast<FakeVideoTrack *>(source->track()))
                original->addCopy(video.get());
            track = std::move(video);
        }
        FakeRemotePublication *publication = remote.add(
            std::make_unique<FakeRemotePublication>(m_engine, remote.identity(), source->source(), std::move(track)));
        publication->setMuted(source->isMuted());
        added.append(publication);
    }
    remote.keepOnly(kept);
    // Signals wait until keepOnly() has run and the mute states are set, so handlers see the
    // finished set. With TR_2 known and TR_5 new, only TR_5 is announced.
    for (FakeRemotePublication *publication : std::as_const(added))
        emit trackSubscribed(publication->track(), publication, &remote);
}

void FakeMediaRoom::announceSpeakers(const QStringList &identities)
{
    QList<Participant *> speakers;
    if (m_local && identities.contains(m_local->identity()))
        speakers.append(m_local.get());
    for (const auto &remote : m_remotes) {
        if (identities.contains(remote->identity()))
            speakers.append(remote.get());
    }
    // Emitted even with an empty list, which tells listeners that none of the named identities is
    // here. For identities a and b, the room of a with remote b gets both, a first.
    emit activeSpeakersChanged(speakers);
}

} // namespace quenli::media::fake
