/*
 * Answers each engine call without any media: the room refuses to connect, the device list is
 * empty, the warm-up does nothing and a screen share throws.
 */
#include "media/unavailable_media_engine.h"

#include "core/errors.h"
#include "media/unavailable_media_room.h"

namespace quenli::media {

std::unique_ptr<MediaRoom> UnavailableMediaEngine::createRoom(RoomOptions options)
{
    Q_UNUSED(options);
    return std::make_unique<UnavailableMediaRoom>();
}

QCoro::Task<> UnavailableMediaEngine::prepareConnection(QUrl url)
{
    // There is no media server to warm up.
    Q_UNUSED(url);
    co_return;
}

QCoro::Task<QList<MediaDevice>> UnavailableMediaEngine::enumerateDevices()
{
    co_return QList<MediaDevice> {};
}

QCoro::Task<std::shared_ptr<LocalVideoTrack>> UnavailableMediaEngine::createScreenShareTrack(
    ScreenShareCaptureOptions options)
{
    Q_UNUSED(options);
    throw core::PlainError(QStringLiteral("Screen sharing is not available in this build."));
    // Not reached, but it makes this a coroutine: the error is kept in the task and thrown where
    // that is awaited.
    co_return std::shared_ptr<LocalVideoTrack> {};
}

} // namespace quenli::media
