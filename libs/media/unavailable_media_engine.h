#pragma once

#include "media/desktop_capturer.h"
#include "media/media_engine.h"
#include "media/x11_desktop_capturer.h"

namespace quenli::media {

/// The engine of a build without media: rooms never connect and there are
/// no devices; the display's screens and windows can still be chosen.
class UnavailableMediaEngine final : public MediaEngine {
public:
    std::unique_ptr<MediaRoom> createRoom(RoomOptions options) override;
    [[nodiscard]] QCoro::Task<> prepareConnection(QUrl url) override;
    [[nodiscard]] QCoro::Task<QList<MediaDevice>> enumerateDevices() override;
    [[nodiscard]] QCoro::Task<std::shared_ptr<LocalVideoTrack>> createScreenShareTrack(
        ScreenShareCaptureOptions options) override;
    DesktopCapturer &desktopCapturer() override { return m_capturer; }
    ScreenShareLimits screenShareLimits() const override { return {}; }

private:
    X11DesktopCapturer m_capturer;
};

} // namespace quenli::media
