/*
 * Lets callers use a room without media through the usual interface: connect() fails, and the
 * other operations finish at once with nothing done.
 */
#include "media/unavailable_media_room.h"

#include "core/errors.h"

namespace quenli::media {

QCoro::Task<> UnavailableMediaRoom::connect(QString url, QString token, ConnectOptions options)
{
    Q_UNUSED(url);
    Q_UNUSED(token);
    Q_UNUSED(options);
    throw core::PlainError(QStringLiteral("disconnected"));
    // Not reached; it makes this a coroutine, so the error surfaces at the caller's co_await and
    // not at the call.
    co_return;
}

QCoro::Task<> UnavailableMediaRoom::disconnect()
{
    co_return;
}

QCoro::Task<std::optional<QList<StatsReport>>> UnavailableMediaRoom::publisherStats()
{
    co_return std::nullopt;
}

QCoro::Task<> UnavailableMediaRoom::setAudioInputDevice(QString deviceId)
{
    Q_UNUSED(deviceId);
    co_return;
}

QCoro::Task<> UnavailableMediaRoom::setAudioOutputDevice(QString deviceId)
{
    Q_UNUSED(deviceId);
    co_return;
}

QCoro::Task<> UnavailableMediaRoom::setVideoInputDevice(QString deviceId)
{
    Q_UNUSED(deviceId);
    co_return;
}

} // namespace quenli::media
