#include "core/error_zone.h"
#include "media/x11_desktop_capturer.h"
#include "providers/voice_connection_state.h"
#include "support/themed.h"
#include "support/window_input.h"
#include "ui/kit/adaptive_dialog.h"
#include "ui/kit/overlay_layer.h"
#include "ui/voice/screen_share_picker.h"
#include "ui/voice/tile_pictures.h"
#include "ui/voice/video_tile.h"
#include "ui/voice/voice_channel_view.h"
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

#include <QCoroTask>

#include <algorithm>
#include <array>
#include <ctime>
#include <memory>
#include <utility>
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

/// The voice channel as a user sees it in a call before sharing: three
/// people's camera tiles and the call bar, whose "Share Screen" opens the
/// picker over the page, as the application does.
struct CallPage {
    CallPage(config::ThemeManager &theme, ui::voice::ScreenSharePickerDeps picker)
        : people { testing::StubParticipant(QStringLiteral("u-ann"), QStringLiteral("Ann")),
            testing::StubParticipant(QStringLiteral("u-bob"), QStringLiteral("Bob")),
            testing::StubParticipant(QStringLiteral("u-cid"), QStringLiteral("Cid")) }
        , layer(&page)
    {
        QList<media::Participant *> participants;
        for (testing::StubParticipant &person : people) {
            cameras.append(person.addVideo(media::TrackSource::Camera));
            person.addMicrophone(false);
            participants.append(&person);
        }
        ui::voice::VoiceChannelViewDeps deps { .tiles = { theme, nullptr, 0.85 } };
        ui::voice::VoiceChannelModel model;
        model.phase = ui::voice::VoiceChannelModel::Phase::Room;
        model.channelName = QStringLiteral("General");
        model.participantCount = int(participants.size());
        model.tiles = ui::voice::buildTileEntries(participants);
        deps.model = [model] { return model; };
        deps.controls = [] {
            ui::voice::VoiceControlInputs in;
            in.state = providers::VoiceConnectionState::Connected;
            return in;
        };
        deps.actions.startScreenShare = [this, picker](QWidget *from) {
            if (ui::kit::OverlayLayer *overlay = ui::kit::overlayLayerFor(from))
                core::detach(picker.zone, ignoreChoice(ui::voice::showScreenSharePicker(*overlay, picker)));
        };
        view = new ui::voice::VoiceChannelView(std::move(deps), &page);
        page.setPalette(theme.current().palette());
        page.setGeometry(0, 0, 1280, 800);
        view->setGeometry(page.rect());
        page.show();
        for (qsizetype i = 0; i < cameras.size(); ++i)
            cameras.at(i)->show(QColor::fromHsv(int(i) * 90, 160, 200), QSize(640, 360));
    }

    static QCoro::Task<> ignoreChoice(QCoro::Task<std::optional<ui::voice::ScreenShareResult>> choice)
    {
        co_await std::move(choice);
    }

    ui::voice::ScreenSharePicker *picker() const { return page.findChild<ui::voice::ScreenSharePicker *>(); }

    std::array<testing::StubParticipant, 3> people;
    QList<testing::StubVideoTrack *> cameras;
    QWidget page;
    ui::kit::OverlayLayer layer;
    ui::voice::VoiceChannelView *view = nullptr;
};

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n == 0 ? 0 : (values.at((n - 1) / 2) + values.at(n / 2)) / 2;
}

void BM_PickerOpenStall(benchmark::State &state)
{
    // The picker over this display's screens and windows, opened from the
    // call bar of a voice channel already drawn (QUENLI_PICKER_OPENINGS
    // times), then kept open with its thumbnails made again every 3 s
    // (QUENLI_PICKER_SECONDS).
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
        CallPage call(themed.theme, { themed.theme, capturer, zone });
        testing::WindowInput input(&call.page);
        runFor(500);
        auto *share
            = call.view->controls()->bar()->findChild<QAbstractButton *>(QStringLiteral("callControls.screenShare"));
        // From the click on "Share Screen", its pointer resting there as a
        // user's does (the bar shown, its tooltip up): the dialog made, shown,
        // its first listing and frames.
        const auto open = [&] {
            input.moveTo(testing::WindowInput::at(share));
            runFor(600);
            bench::StallMeter meter(true);
            input.click(share);
            runFor(1000);
            return std::pair(meter.longestMs(), meter.longestCpuMs());
        };
        const auto close = [&] {
            if (ui::voice::ScreenSharePicker *picker = call.picker())
                ui::kit::dismissDialog(picker);
            else
                ++failures;
            runFor(300);
        };
        // The process's first opening also learns what only the dialog draws.
        // Beside each longest stall, the UI thread's own processor time in it.
        const auto [first, firstCpu] = open();
        state.counters["longest_ui_stall_first_opening_ms"] = first;
        state.counters["longest_ui_stall_first_opening_cpu_ms"] = firstCpu;
        close();
        QList<double> openings;
        QList<double> openingsCpu;
        const int times = seconds("QUENLI_PICKER_OPENINGS", 10);
        for (int i = 0; i < times; ++i) {
            const auto [wall, cpu] = open();
            openings.append(wall);
            openingsCpu.append(cpu);
            close();
        }
        state.counters["openings"] = times;
        state.counters["longest_ui_stall_opening_median_ms"] = median(openings);
        state.counters["longest_ui_stall_opening_cpu_median_ms"] = median(openingsCpu);
        state.counters["longest_ui_stall_opening_worst_ms"] = *std::max_element(openings.cbegin(), openings.cend());
        open();
        bench::StallMeter stalls(true);
        const int window = seconds("QUENLI_PICKER_SECONDS", 10) * 1000;
        runFor(window);
        state.counters["window_s"] = window / 1000.0;
        const ui::voice::ScreenSharePicker *picker = call.picker();
        state.counters["sources"] = picker ? double(picker->screens().size() + picker->windows().size()) : 0;
        state.counters["longest_ui_stall_ms"] = stalls.longestMs();
        state.counters["longest_ui_stall_cpu_ms"] = stalls.longestCpuMs();
        state.counters["failures"] = failures;
        close();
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
