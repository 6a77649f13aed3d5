#pragma once

#include "media/media_options.h"

#include <QCoroTask>
#include <QList>
#include <QUrl>

#include <memory>

namespace quenli::media {

class DesktopCapturer;
class LocalVideoTrack;
class MediaRoom;

/// The media library of the process: rooms, devices, screen capture.
class MediaEngine {
public:
    virtual ~MediaEngine() = default;

    /// Resolves once rooms can be made. An engine that loads what calls need
    /// on first use does it here; others are ready at once.
    [[nodiscard]] virtual QCoro::Task<> ready() { co_return; }
    virtual std::unique_ptr<MediaRoom> createRoom(RoomOptions options) = 0;
    /// Warms up the connection to the media server (its https form).
    [[nodiscard]] virtual QCoro::Task<> prepareConnection(QUrl url) = 0;
    /// Audio inputs, audio outputs and video inputs in the system's order.
    [[nodiscard]] virtual QCoro::Task<QList<MediaDevice>> enumerateDevices() = 0;
    /// Throws when the source cannot be captured.
    [[nodiscard]] virtual QCoro::Task<std::shared_ptr<LocalVideoTrack>> createScreenShareTrack(
        ScreenShareCaptureOptions options)
        = 0;
    virtual DesktopCapturer &desktopCapturer() = 0;
    /// What a screen share can be sent at; larger choices are not offered.
    virtual ScreenShareLimits screenShareLimits() const = 0;
};

} // namespace quenli::media
