#pragma once

#include "media/fake/fake_remote_publication.h"
#include "media/remote_participant.h"

#include <QSet>

#include <memory>
#include <vector>

namespace quenli::media::fake {

/// Another client as a fake room shows it; the hub keeps it in step.
class FakeRemoteParticipant final : public RemoteParticipant {
    Q_OBJECT
public:
    FakeRemoteParticipant(QString identity, QString name, QString metadata, QString sid);
    ~FakeRemoteParticipant() override;

    QString identity() const override { return m_identity; }
    QString name() const override { return m_name; }
    QString metadata() const override { return m_metadata; }
    QString sid() const override { return m_sid; }
    QList<TrackPublication *> publications() const override;
    QList<RemoteTrackPublication *> remotePublications() const override;

    FakeRemotePublication *publication(const QString &sid) const;
    FakeRemotePublication *add(std::unique_ptr<FakeRemotePublication> publication);
    /// Drops the publications whose sid is not in `kept`.
    void keepOnly(const QSet<QString> &kept);

private:
    QString m_identity;
    QString m_name;
    QString m_metadata;
    QString m_sid;
    std::vector<std::unique_ptr<FakeRemotePublication>> m_publications;
};

} // namespace quenli::media::fake
