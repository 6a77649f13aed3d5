/*
 * Simulates a media library whose calls can be logged, held or made to fail. Its coroutines first
 * record their arguments, then await step(), which applies holds and failures by operation name,
 * and produce a result only afterwards. Rooms and local participants use the same record() and
 * step(), so one log and one set of scripted failures cover the whole client. Sids come from the
 * hub, so engines on the same hub do not repeat each other's.
 */
#include "media/fake/fake_media_engine.h"

#include "core/errors.h"
#include "media/fake/fake_media_hub.h"
#include "media/fake/fake_media_room.h"
#include "media/fake/fake_video_track.h"

#include <QCoroTimer>

namespace quenli::media::fake {

// There is no default case, so a compiler can warn about an unhandled enumerator; values without a
// case end at the last return.
QString sourceName(TrackSource source)
{
    switch (source) {
    case TrackSource::Microphone:
        return QStringLiteral("microphone");
    case TrackSource::Camera:
        return QStringLiteral("camera");
    case TrackSource::ScreenShare:
        return QStringLiteral("screen_share");
    case TrackSource::ScreenShareAudio:
        return QStringLiteral("screen_share_audio");
    case TrackSource::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

FakeMediaEngine::FakeMediaEngine(FakeMediaHub &hub)
    : m_hub(hub)
{
}

FakeMediaEngine::~FakeMediaEngine()
{
    // Held operations end, failing, rather than leaving their coroutines behind.
    *m_alive = false;
}

std::unique_ptr<MediaRoom> FakeMediaEngine::createRoom(RoomOptions options)
{
    record(QStringLiteral("engine.createRoom"), {});
    // Stored before the move below, which leaves options unspecified.
    m_roomOptions.append(options);
    auto room = std::make_unique<FakeMediaRoom>(*this, m_hub, std::move(options));
    m_rooms.append(room.get());
    return room;
}

QCoro::Task<> FakeMediaEngine::prepareConnection(QUrl url)
{
    record(QStringLiteral("engine.prepareConnection"), { { QStringLiteral("url"), url.toString() } });
    co_await step(QStringLiteral("prepareConnection"));
}

QCoro::Task<QList<MediaDevice>> FakeMediaEngine::enumerateDevices()
{
    record(QStringLiteral("engine.enumerateDevices"), {});
    co_await step(QStringLiteral("enumerateDevices"));
    // A copy: returning the member itself would move it away.
    QList<MediaDevice> listed = m_devices;
    co_return listed;
}

QCoro::Task<std::shared_ptr<LocalVideoTrack>> FakeMediaEngine::createScreenShareTrack(ScreenShareCaptureOptions options)
{
    record(QStringLiteral("engine.createScreenShareTrack"),
        { { QStringLiteral("sourceId"), options.sourceId.value_or(QString()) },
            { QStringLiteral("width"), options.width }, { QStringLiteral("height"), options.height },
            { QStringLiteral("fps"), options.fps }, { QStringLiteral("presetBitrate"), options.presetBitrate },
            { QStringLiteral("maxFrameRate"), options.maxFrameRate },
            { QStringLiteral("captureAudio"), options.captureAudio } });
    co_await step(QStringLiteral("createScreenShareTrack"));
    // The sid is drawn after the step, so a failed call uses none; step() throws once the engine
    // is gone, so nextSid() is not reached on a dead object.
    co_return std::make_shared<FakeVideoTrack>(nextSid(u"TR_"), options);
}

void FakeMediaEngine::fail(const QString &op, const QString &message)
{
    m_failures.insert(op, message);
}

void FakeMediaEngine::release(const QString &op)
{
    // A waiting operation notices on its next poll, not inside this call.
    m_held.remove(op);
}

QList<FakeMediaRoom *> FakeMediaEngine::rooms() const
{
    QList<FakeMediaRoom *> live;
    for (const QPointer<FakeMediaRoom> &room : m_rooms) {
        if (room)
            live.append(room);
    }
    return live;
}

FakeMediaRoom *FakeMediaEngine::lastRoom() const
{
    const QList<FakeMediaRoom *> live = rooms();
    return live.isEmpty() ? nullptr : live.last();
}

QList<MediaOperation> FakeMediaEngine::operations(const QString &op) const
{
    QList<MediaOperation> found;
    for (const MediaOperation &entry : m_log) {
        if (entry.op == op)
            found.append(entry);
    }
    return found;
}

void FakeMediaEngine::record(const QString &op, QVariantMap args)
{
    m_log.append(MediaOperation { op, std::move(args) });
}

QCoro::Task<> FakeMediaEngine::step(QString op)
{
    // The shared copy keeps the flag readable after the engine is destroyed; once it is false, no
    // member may be touched.
    const std::shared_ptr<bool> alive = m_alive;
    // Polled rather than awaited on a signal, so that a hold outliving its
    // engine still ends on a later turn.
    while (*alive && m_held.contains(op))
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    // Even without a hold the operation yields once to the event loop, so callers do not see it
    // finish inside the call.
    if (*alive)
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!*alive)
        throw core::PlainError(QStringLiteral("the media engine is gone"));
    // Checked after the wait, so a failure scripted during a hold still applies; it stays until
    // clearFailure().
    if (m_failures.contains(op))
        throw core::PlainError(m_failures.value(op));
}

QString FakeMediaEngine::nextSid(QStringView prefix)
{
    return m_hub.nextSid(prefix);
}

} // namespace quenli::media::fake
