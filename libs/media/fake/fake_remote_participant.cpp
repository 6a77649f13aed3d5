/*
 * Owns the publications of one remote participant and looks them up by sid. The two list methods
 * build a new list of borrowed pointers on each call, typed for the base interface they serve,
 * while add and keepOnly change the set behind them.
 */
#include "media/fake/fake_remote_participant.h"

namespace quenli::media::fake {

FakeRemoteParticipant::FakeRemoteParticipant(QString identity, QString name, QString metadata, QString sid)
    : m_identity(std::move(identity))
    , m_name(std::move(name))
    , m_metadata(std::move(metadata))
    , m_sid(std::move(sid))
{
}

FakeRemoteParticipant::~FakeRemoteParticipant() = default;

QList<TrackPublication *> FakeRemoteParticipant::publications() const
{
    QList<TrackPublication *> all;
    for (const auto &publication : m_publications)
        all.append(publication.get());
    return all;
}

QList<RemoteTrackPublication *> FakeRemoteParticipant::remotePublications() const
{
    QList<RemoteTrackPublication *> all;
    for (const auto &publication : m_publications)
        all.append(publication.get());
    return all;
}

FakeRemotePublication *FakeRemoteParticipant::publication(const QString &sid) const
{
    for (const auto &publication : m_publications) {
        if (publication->sid() == sid)
            return publication.get();
    }
    return nullptr;
}

FakeRemotePublication *FakeRemoteParticipant::add(std::unique_ptr<FakeRemotePublication> publication)
{
    // The vector may move its unique_ptrs as it grows, but the publications stay where they are,
    // so the pointer returned here holds until keepOnly drops that publication.
    m_publications.push_back(std::move(publication));
    return m_publications.back().get();
}

void FakeRemoteParticipant::keepOnly(const QSet<QString> &kept)
{
    std::erase_if(m_publications, [&](const auto &p) { return !kept.contains(p->sid()); });
}

} // namespace quenli::media::fake
