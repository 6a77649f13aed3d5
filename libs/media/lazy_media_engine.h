#pragma once

#include "media/media_engine.h"
#include "media/x11_desktop_capturer.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>

#include <functional>

namespace quenli::media {

/// An engine loaded when a call first needs it (ready(), a device list, a
/// share), not at start: `load` runs on a worker thread (libraries, plug-in
/// registry) and returns what makes the engine on this object's thread, or
/// null when calls cannot be made here (rooms then never connect). The
/// screens and windows come from a capturer of its own, and a connection
/// warm-up before the engine has loaded is skipped.
class LazyMediaEngine final : public MediaEngine {
public:
    using Make = std::function<std::unique_ptr<MediaEngine>()>;
    using Load = std::function<Make()>;

    explicit LazyMediaEngine(Load load);
    ~LazyMediaEngine() override;

    [[nodiscard]] QCoro::Task<> ready() override;
    std::unique_ptr<MediaRoom> createRoom(RoomOptions options) override;
    [[nodiscard]] QCoro::Task<> prepareConnection(QUrl url) override;
    [[nodiscard]] QCoro::Task<QList<MediaDevice>> enumerateDevices() override;
    [[nodiscard]] QCoro::Task<std::shared_ptr<LocalVideoTrack>> createScreenShareTrack(
        ScreenShareCaptureOptions options) override;
    DesktopCapturer &desktopCapturer() override { return m_capturer; }
    ScreenShareLimits screenShareLimits() const override;

    bool isLoaded() const { return m_engine != nullptr; }

private:
    void start();
    void finish(const Make &make);

    Load m_load;
    std::unique_ptr<MediaEngine> m_engine;
    X11DesktopCapturer m_capturer;
    bool m_started = false;
    QFuture<Make> m_loading;
    QFutureWatcher<Make> m_watcher;
    QPromise<void> m_loaded;
};

} // namespace quenli::media
