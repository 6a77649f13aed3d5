#pragma once

#include "media/desktop_capturer.h"
#include "media/media_engine.h"

namespace quenli::media {

/// The engine of a build without media: rooms never connect, there are no
/// devices and nothing to capture.
class UnavailableMediaEngine final : public MediaEngine {
public:
    std::unique_ptr<MediaRoom> createRoom(RoomOptions options) override;
    [[nodiscard]] QCoro::Task<> prepareConnection(QUrl url) override;
    [[nodiscard]] QCoro::Task<QList<MediaDevice>> enumerateDevices() override;
    [[nodiscard]] QCoro::Task<std::shared_ptr<LocalVideoTrack>> createScreenShareTrack(
        ScreenShareCaptureOptions options) override;
    DesktopCapturer &desktopCapturer() override { return m_capturer; }

private:
    class NoSources final : public DesktopCapturer {
    public:
        [[nodiscard]] QCoro::Task<QList<DesktopSource>> getSources(QList<DesktopSource::Kind> kinds) override;
        [[nodiscard]] QCoro::Task<> updateSources(QList<DesktopSource::Kind> kinds) override;
    };
    NoSources m_capturer;
};

} // namespace quenli::media
