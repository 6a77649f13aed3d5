// Video through the media server double: the CPU time our engine spends on
// one 720p camera stream it receives (published by @livekit/rtc-node from
// another process, so this process does only the receiving), measured over
// 20 seconds (QUENLI_VIDEO_SECONDS). Run through scripts/netns-run.
#include "media/gst/elements.h"
#include "media/gst/gst_media_engine.h"
#include "media/media_room.h"
#include "media/track.h"
#include "media_double/media_double.h"
#include "media_double/rtc_video_client.h"
#include "process_usage.h"
#include "support/backend_main.h"
#include "support/coro_test.h"
#include "support/voice_accounts.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUuid>

#include <memory>

using namespace quenli;
using namespace quenli::testing;
using namespace quenli::bench;

namespace {

const QSize k720p(1280, 720);

int windowSeconds()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("QUENLI_VIDEO_SECONDS", &ok);
    return ok && seconds > 0 ? seconds : 20;
}

media::gst::GstEngineConfig silentConfig()
{
    media::gst::GstEngineConfig config;
    config.ice.localAddresses = { QStringLiteral("127.0.0.2") };
    config.speaker = [](const std::optional<QString> &) {
        GstElement *sink = media::gst::makeElement("fakesink");
        g_object_set(sink, "sync", TRUE, nullptr);
        return sink;
    };
    return config;
}

/// The frames of every video track the room subscribes to.
struct FrameCounter {
    explicit FrameCounter(media::MediaRoom &room)
    {
        QObject::connect(&room, &media::MediaRoom::trackSubscribed, &room,
            [this, &room](media::Track *track, media::RemoteTrackPublication *, media::RemoteParticipant *) {
                if (auto *video = qobject_cast<media::VideoTrack *>(track)) {
                    QObject::connect(video, &media::VideoTrack::frameReady, &room, [this](const QImage &frame) {
                        size = frame.size();
                        ++frames;
                    });
                }
            });
    }
    int frames = 0;
    QSize size;
};

void BM_CameraStreamReceived(benchmark::State &state)
{
    MediaDouble double_({ QString::fromLatin1(qgetenv("QUENLI_LIVEKIT_API_SECRET")) });
    if (!double_.start()) {
        state.SkipWithError(qPrintable(double_.errorString()));
        return;
    }
    VoiceAccount alice(QStringLiteral("alice"));
    VoiceAccount bob(QStringLiteral("bob"));
    for (auto _ : state) {
        const QString roomName = createVoiceServer(alice, { &bob }).lounge;
        RtcVideoClient camera;
        if (!camera.publishMoving(double_.url(), roomToken(bob, roomName), k720p)) {
            state.SkipWithError(qPrintable(camera.log() + double_.log().right(600)));
            return;
        }
        media::gst::GstMediaEngine engine(silentConfig());
        std::unique_ptr<media::MediaRoom> room = engine.createRoom({});
        FrameCounter counter(*room);
        runTask(room->connect(double_.url().toString(), roomToken(alice, roomName), {}), 30000);
        if (!waitFor([&] { return counter.size == k720p; }, 120000)) {
            state.SkipWithError(qPrintable(QStringLiteral("no 720p frame within 120 s, last %1x%2")
                                               .arg(counter.size.width())
                                               .arg(counter.size.height())
                + double_.log().right(600)));
            return;
        }
        const int framesBefore = counter.frames;
        const double cpuBefore = cpuMs();
        QElapsedTimer window;
        window.start();
        waitFor([&] { return window.elapsed() >= windowSeconds() * 1000; }, windowSeconds() * 1000 + 5000);
        const double elapsed = double(window.elapsed());
        state.counters["window_s"] = elapsed / 1000.0;
        state.counters["cpu_percent_per_stream"] = 100.0 * (cpuMs() - cpuBefore) / elapsed;
        state.counters["fps_shown"] = 1000.0 * (counter.frames - framesBefore) / elapsed;
        runTask(room->disconnect(), 10000);
    }
    if (qEnvironmentVariableIsSet("QUENLI_MEDIA_DOUBLE_LOG"))
        qWarning().noquote() << "media double:" << double_.log();
}

BENCHMARK(BM_CameraStreamReceived)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qputenv("QUENLI_LIVEKIT_API_SECRET", QUuid::createUuid().toByteArray(QUuid::WithoutBraces));
    benchmark::Initialize(&argc, argv);
    return runWithBackend([] {
        benchmark::RunSpecifiedBenchmarks();
        return 0;
    });
}
