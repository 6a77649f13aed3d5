#include "core/error_zone.h"
#include "media/x11_desktop_capturer.h"
#include "support/themed.h"
#include "ui/kit/overlay_layer.h"
#include "ui/voice/screen_share_picker.h"
#include "ui/voice/tile_pictures.h"
#include "ui/voice/video_tile.h"
#include "voice_ui/stub_participant.h"

#include "result_line.h"
#include "stall_meter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <ctime>
#include <memory>
#include <tuple>
#include <vector>

using namespace quenli;

namespace {

int seconds(const char *variable, int fallback)
{
    const int value = qEnvironmentVariableIntValue(variable);
    return value > 0 ? value : fallback;
}

/// The calling thread's CPU time so far, in milliseconds: what the UI
/// thread itself spends, apart from the machine's load.
double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_PickerOpenStall(benchmark::State &state)
{
    // The picker over this display's screens and windows, thumbnails made
    // again every 3 s as the user sees them (QUENLI_PICKER_SECONDS).
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs an X display: run it under xvfb-run");
        return;
    }
    // A few windows to list and grab beside the screen.
    std::vector<std::unique_ptr<QWidget>> windows;
    for (int i = 0; i < 4; ++i) {
        windows.push_back(std::make_unique<QWidget>());
        windows.back()->setWindowTitle(QStringLiteral("Window %1").arg(i));
        windows.back()->setGeometry(40 + i * 60, 40 + i * 40, 800, 600);
        windows.back()->show();
    }
    runFor(500);
    for (auto _ : state) {
        testing::Themed themed;
        media::X11DesktopCapturer capturer;
        int failures = 0;
        core::ErrorZone zone([&failures](std::exception_ptr) { ++failures; });
        const ui::voice::ScreenSharePickerDeps deps { themed.theme, capturer, zone };
        // The window it opens over, as the application's, in its colours.
        QWidget page;
        page.setPalette(themed.theme.current().palette());
        page.setGeometry(0, 0, 1280, 800);
        page.show();
        ui::kit::OverlayLayer layer(&page);
        runFor(300);
        // From the click: the dialog made, shown, its first listing and frames.
        const auto opening = [&] {
            bench::StallMeter meter(true);
            auto *picker = new ui::voice::ScreenSharePicker(deps);
            ui::kit::ModalOptions options;
            options.name = QStringLiteral("screenSharePicker");
            QPointer<ui::kit::Modal> modal = layer.open(picker, options);
            runFor(1000);
            return std::tuple(modal, picker, meter.longestMs());
        };
        // The process's first opening also learns the fonts and glyphs of the
        // dialog's texts, which the application has mostly learnt before.
        const auto [first, firstPicker, firstLongest] = opening();
        state.counters["longest_ui_stall_first_opening_ms"] = firstLongest;
        first->close();
        runFor(100);
        const auto [modal, picker, longest] = opening();
        state.counters["longest_ui_stall_opening_ms"] = longest;
        bench::StallMeter stalls(true);
        const int window = seconds("QUENLI_PICKER_SECONDS", 10) * 1000;
        runFor(window);
        state.counters["window_s"] = window / 1000.0;
        state.counters["sources"] = double(picker->screens().size() + picker->windows().size());
        state.counters["longest_ui_stall_ms"] = stalls.longestMs();
        state.counters["failures"] = failures;
        modal->close();
    }
}

void BM_VideoTilesShown(benchmark::State &state)
{
    // A camera and a share, each a 1280 x 720 frame 30 times a second into
    // a 640 x 360 tile (QUENLI_TILES_SECONDS): scaled and colour corrected.
    QList<QImage> frames;
    for (int i = 0; i < 8; ++i) {
        QImage frame(1280, 720, QImage::Format_RGB32);
        frame.fill(QColor::fromHsv(i * 45, 200, 200));
        QPainter(&frame).fillRect(i * 120, 200, 200, 200, Qt::white);
        frames.append(frame);
    }
    for (auto _ : state) {
        testing::Themed themed;
        testing::StubParticipant camera(QStringLiteral("cam")), share(QStringLiteral("share"));
        QList<testing::StubVideoTrack *> tracks { camera.addVideo(media::TrackSource::Camera),
            share.addVideo(media::TrackSource::ScreenShare) };
        ui::voice::VideoTile cameraTile(themed.theme, nullptr), shareTile(themed.theme, nullptr);
        cameraTile.setModel({ &camera, ui::voice::TileMode::Camera });
        shareTile.setModel({ &share, ui::voice::TileMode::ScreenShare });
        for (ui::voice::VideoTile *tile : { &cameraTile, &shareTile }) {
            tile->resize(640, 360);
            tile->show();
        }
        int sent = 0;
        QTimer source;
        source.setInterval(33);
        QObject::connect(&source, &QTimer::timeout, [&] {
            for (testing::StubVideoTrack *track : tracks)
                emit track->frameReady(frames[sent % frames.size()]);
            ++sent;
        });
        bench::StallMeter stalls(true);
        const double cpuBefore = threadCpuMs();
        source.start();
        const int window = seconds("QUENLI_TILES_SECONDS", 10) * 1000;
        runFor(window);
        source.stop();
        state.counters["ui_thread_cpu_ms_per_frame"] = (threadCpuMs() - cpuBefore) / std::max(1, sent);
        state.counters["window_s"] = window / 1000.0;
        state.counters["frames_per_tile"] = sent;
        state.counters["both_shown"] = cameraTile.hasFrame() && shareTile.hasFrame();
        state.counters["longest_ui_stall_ms"] = stalls.longestMs();
    }
}

void BM_TilePicture(benchmark::State &state)
{
    // What each frame costs a worker (once the UI thread's): a 1280 x 720
    // frame scaled to a 640 x 360 tile and colour corrected.
    QImage frame(1280, 720, QImage::Format_RGB32);
    frame.fill(QColor(200, 80, 40));
    for (auto _ : state)
        benchmark::DoNotOptimize(ui::voice::tilePicture({ frame, QSize(640, 360), false, 0.85 }));
}

} // namespace

BENCHMARK(BM_TilePicture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickerOpenStall)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VideoTilesShown)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    quenli::bench::runBenchmarks();
    benchmark::Shutdown();
    return 0;
}
