/*
 * Tracks connected rooms and brings those with the same name in line with each other. join(),
 * leave() and changed() do not sync directly: they queue one pass per room name on the event loop,
 * and sync() then gives each room its peers.
 */
#include "media/fake/fake_media_hub.h"

#include "media/fake/fake_media_room.h"

namespace quenli::media::fake {

FakeMediaHub::FakeMediaHub(QByteArray secret)
    : m_secret(std::move(secret))
{
}

FakeMediaHub::~FakeMediaHub() = default;

QList<FakeMediaRoom *> FakeMediaHub::connected(const QString &name) const
{
    QList<FakeMediaRoom *> found;
    for (const QPointer<FakeMediaRoom> &room : m_rooms) {
        if (room && room->name() == name)
            found.append(room);
    }
    return found;
}

void FakeMediaHub::setSpeaking(const QStringList &identities)
{
    for (const QPointer<FakeMediaRoom> &room : std::as_const(m_rooms)) {
        if (room)
            room->announceSpeakers(identities);
    }
}

void FakeMediaHub::join(FakeMediaRoom *room)
{
    m_rooms.append(room);
    changed(room->name());
}

void FakeMediaHub::leave(FakeMediaRoom *room)
{
    // A second leave, such as the room's destructor after disconnect(), removes nothing and queues
    // nothing.
    const qsizetype removed = m_rooms.removeAll(room);
    if (removed > 0)
        changed(room->name());
}

void FakeMediaHub::changed(const QString &name)
{
    if (m_dirty.contains(name))
        return;
    m_dirty.insert(name);
    QMetaObject::invokeMethod(
        this,
        [this, name] {
            // Cleared before syncing, so a change raised by a listener during sync() queues
            // another pass instead of being dropped.
            m_dirty.remove(name);
            sync(name);
        },
        Qt::QueuedConnection);
}

void FakeMediaHub::sync(const QString &name)
{
    const QList<FakeMediaRoom *> rooms = connected(name);
    for (FakeMediaRoom *room : rooms) {
        QList<FakeMediaRoom *> peers = rooms;
        peers.removeOne(room);
        room->syncWith(peers);
    }
}

QString FakeMediaHub::nextSid(QStringView prefix)
{
    // The counter is shared by all prefixes: PA_1 may be followed by TR_2.
    return prefix.toString() + QString::number(++m_sids);
}

} // namespace quenli::media::fake
