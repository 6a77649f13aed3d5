#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

namespace quenli::media::fake {

class FakeMediaRoom;

/// The stand-in media server: the connected rooms by name, shared by every
/// FakeMediaEngine made on it. What one client publishes reaches the others
/// on a later turn.
class FakeMediaHub final : public QObject {
    Q_OBJECT
public:
    /// With a secret, tokens must carry a valid HS256 signature.
    explicit FakeMediaHub(QByteArray secret = {});
    ~FakeMediaHub() override;

    const QByteArray &secret() const { return m_secret; }
    /// The connected rooms of `name`, in joining order.
    QList<FakeMediaRoom *> connected(const QString &name) const;

    /// Raises activeSpeakersChanged in every connected room with the
    /// participants among `identities`.
    void setSpeaking(const QStringList &identities);

    // For the fake's rooms.
    void join(FakeMediaRoom *room);
    void leave(FakeMediaRoom *room);
    void changed(const QString &name);
    QString nextSid(QStringView prefix);

private:
    void sync(const QString &name);

    QByteArray m_secret;
    QList<QPointer<FakeMediaRoom>> m_rooms;
    QSet<QString> m_dirty;
    int m_sids = 0;
};

} // namespace quenli::media::fake
