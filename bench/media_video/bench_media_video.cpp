// Video through the media server double: the CPU time our engine spends on
// one 720p camera stream it sends (a moving test picture) and on one it
// receives (published by @livekit/rtc-node from another process, so this
// process does only the receiving), each measured over 20 seconds
// (QUENLI_VIDEO_SECONDS); and the time from turning a camera on to its first
// frame at another of our clients. Run through scripts/netns-run.
#include "media/gst/elements.h"
#include "media/gst/gst_media_engine.h"
#include "media/media_room.h"
#include "media/track.h"
#include "media_bench.h"
#include "media_double/media_double.h"
#include "media_double/rtc_video_client.h"
#include "process_usage.h"
#include "stall_meter.h"
#include "support/coro_test.h"
#include "support/voice_accounts.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTimer>

#include <memory>

using namespace quenli;
using namespace quenli::testing;
using namespace quenli::bench;

namespace {

// Asked of both publishers, and also the exact size the received-stream case waits for, so
// changing it moves the start of that measurement too.
const QSize k720p(1280, 720);

// Length of the CPU windows. A variable that is unset, not a number, zero or negative gives 20.
// The wait conditions below call this again on each check, so the value has to stay the same while
// a case runs.
int windowSeconds()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("QUENLI_VIDEO_SECONDS", &ok);
    return ok && seconds > 0 ? seconds : 20;
}

// Shared by every case: ICE keeps to one loopback address and sound ends in a sink that discards
// it. The speaker factory ignores the device id it is given, so a request for any device gets a
// new fakesink, which is what lets the device case switch between made-up outputs.
media::gst::GstEngineConfig silentConfig()
{
    media::gst::GstEngineConfig config;
    config.ice.localAddresses = { QStringLiteral("127.0.0.2") };
    config.speaker = [](const std::optional<QString> &) {
        GstElement *sink = media::gst::makeElement("fakesink");
        // A fakesink takes buffers as fast as they come unless sync is set. With it, playout keeps
        // to the clock as a real speaker would, so the CPU figures are for audio at its normal
        // pace. The closing nullptr ends the property list.
        g_object_set(sink, "sync", TRUE, nullptr);
        return sink;
    };
    return config;
}

/// The frames of every video track the room subscribes to.
struct FrameCounter {
    // Has to be made before the room connects, or tracks subscribed during the join are missed.
    // The handlers hold this object's address, so it must not be copied or moved while the room
    // delivers frames.
    explicit FrameCounter(media::MediaRoom &room)
    {
        QObject::connect(&room, &media::MediaRoom::trackSubscribed, &room,
            [this, &room](media::Track *track, media::RemoteTrackPublication *, media::RemoteParticipant *) {
                // Audio tracks fail this cast and are left out of the count.
                if (auto *video = qobject_cast<media::VideoTrack *>(track)) {
                    // With the room as context, the connection ends when either the track or the
                    // room is destroyed. All video tracks feed the same two fields: frames is
                    // their sum, and size is that of the latest frame from whichever track.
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

// Bob's camera is published before Alice's engine exists, so she meets a stream already running.
// The CPU and frame counts are then read at both ends of a window that opens only once full-size
// frames arrive, which keeps joining and decoder start-up out of the figures.
void BM_CameraStreamReceived(benchmark::State &state)
{
    // Declared ahead of the clients and rooms, so it is destroyed after them on every way out of
    // the function.
    const std::unique_ptr<MediaDouble> double_ = startMediaDouble(state);
    if (!double_)
        return;
    VoiceAccount alice(QStringLiteral("alice"));
    VoiceAccount bob(QStringLiteral("bob"));
    for (auto _ : state) {
        const QString roomName = createVoiceServer(alice, { &bob }).lounge;
        RtcVideoClient camera;
        if (!camera.publishMoving(double_->url(), roomToken(bob, roomName), k720p)) {
            state.SkipWithError(qPrintable(camera.log() + double_->log().right(600)));
            return;
        }
        media::gst::GstMediaEngine engine(silentConfig());
        // Declared after the engine, so the room is destroyed before the engine that created it.
        std::unique_ptr<media::MediaRoom> room = engine.createRoom({});
        FrameCounter counter(*room);
        runTask(room->connect(double_->url().toString(), roomToken(alice, roomName), {}), 30000);
        // Smaller frames don't end this wait. On a timeout the message gives the last size seen;
        // -1x-1, an unset QSize, means that no frame came at all.
        if (!waitFor([&] { return counter.size == k720p; }, 120000)) {
            state.SkipWithError(qPrintable(QStringLiteral("no 720p frame within 120 s, last %1x%2")
                                               .arg(counter.size.width())
                                               .arg(counter.size.height())
                + double_->log().right(600)));
            return;
        }
        // The counter has been running since the join, so the frames from before the window are
        // subtracted later.
        const int framesBefore = counter.frames;
        const double cpuBefore = cpuMs();
        QElapsedTimer window;
        window.start();
        // The condition is the window's own clock, and the extra 5 seconds keep the timeout from
        // cutting it short. The figures divide by the time that really passed, not by the nominal
        // length.
        waitFor([&] { return window.elapsed() >= windowSeconds() * 1000; }, windowSeconds() * 1000 + 5000);
        const double elapsed = double(window.elapsed());
        state.counters["window_s"] = elapsed / 1000.0;
        // CPU time as a share of one core: 3,000 ms used in a window of 20,000 ms gives 15.
        state.counters["cpu_percent_per_stream"] = 100.0 * (cpuMs() - cpuBefore) / elapsed;
        // 600 frames in 20,000 ms gives 30.
        state.counters["fps_shown"] = 1000.0 * (counter.frames - framesBefore) / elapsed;
        runTask(room->disconnect(), 10000);
    }
    if (qEnvironmentVariableIsSet("QUENLI_MEDIA_DOUBLE_LOG"))
        qWarning().noquote() << "media double:" << double_->log();
}

/// A camera of 720p at 30 with a picture that moves, as the room's options give it.
media::RoomOptions cameraOptions()
{
    media::RoomOptions options;
    options.cameraCapture.deviceId = QStringLiteral("test:ball");
    return options;
}

// Alice is alone in the room, so no decoding of a received video adds to the figure. The window
// opens only after the double's log names the video codec, which leaves out connecting and
// starting the camera.
void BM_CameraStreamSent(benchmark::State &state)
{
    const std::unique_ptr<MediaDouble> double_ = startMediaDouble(state);
    if (!double_)
        return;
    VoiceAccount alice(QStringLiteral("alice"));
    for (auto _ : state) {
        const QString roomName = createVoiceServer(alice, {}).lounge;
        media::gst::GstMediaEngine engine(silentConfig());
        std::unique_ptr<media::MediaRoom> room = engine.createRoom(cameraOptions());
        runTask(room->connect(double_->url().toString(), roomToken(alice, roomName), {}), 30000);
        runTask(room->localParticipant()->setCameraEnabled(true), 30000);
        // The double receives it: the whole chain runs, capture to network.
        if (!waitFor([&] { return double_->log().contains(QStringLiteral("video/VP8")); }, 60000)) {
            state.SkipWithError(qPrintable(double_->log().right(600)));
            return;
        }
        const double cpuBefore = cpuMs();
        QElapsedTimer window;
        window.start();
        waitFor([&] { return window.elapsed() >= windowSeconds() * 1000; }, windowSeconds() * 1000 + 5000);
        const double elapsed = double(window.elapsed());
        state.counters["window_s"] = elapsed / 1000.0;
        state.counters["cpu_percent_per_stream"] = 100.0 * (cpuMs() - cpuBefore) / elapsed;
        runTask(room->disconnect(), 10000);
    }
}

// Both clients are connected before the clock starts, so joining is not counted. The time does
// include waiting for setCameraEnabled to finish, and both engines run in this process.
void BM_CameraFirstFrame(benchmark::State &state)
{
    const std::unique_ptr<MediaDouble> double_ = startMediaDouble(state);
    if (!double_)
        return;
    VoiceAccount alice(QStringLiteral("alice"));
    VoiceAccount bob(QStringLiteral("bob"));
    for (auto _ : state) {
        const QString roomName = createVoiceServer(alice, { &bob }).lounge;
        media::gst::GstMediaEngine senderEngine(silentConfig());
        media::gst::GstMediaEngine viewerEngine(silentConfig());
        std::unique_ptr<media::MediaRoom> sender = senderEngine.createRoom(cameraOptions());
        std::unique_ptr<media::MediaRoom> viewer = viewerEngine.createRoom({});
        FrameCounter counter(*viewer);
        runTask(sender->connect(double_->url().toString(), roomToken(alice, roomName), {}), 30000);
        runTask(viewer->connect(double_->url().toString(), roomToken(bob, roomName), {}), 30000);
        QElapsedTimer clock;
        clock.start();
        runTask(sender->localParticipant()->setCameraEnabled(true), 30000);
        // A frame of any size ends this wait, unlike the received-stream case. The width reported
        // below shows how large the picture was by then.
        if (!waitFor([&] { return counter.frames > 0; }, 60000, 5)) {
            state.SkipWithError(qPrintable(double_->log().right(600)));
            return;
        }
        state.counters["camera_on_to_first_frame_ms"] = double(clock.elapsed());
        state.counters["frame_width"] = counter.size.width();
        runTask(viewer->disconnect(), 10000);
        runTask(sender->disconnect(), 10000);
    }
}

/// How long the receiving client holds a camera and a share, in seconds.
int receiveSeconds()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("QUENLI_RECEIVE_SECONDS", &ok);
    // A variable of its own, so the memory case can be held longer without stretching the CPU
    // windows.
    return ok && seconds > 0 ? seconds : 60;
}

void BM_CameraAndShareReceived(benchmark::State &state)
{
    // A client in a call with a camera (Bob) and a 720p share (Cid) on: its
    // resident memory after a minute of both, every frame decoded.
    const std::unique_ptr<MediaDouble> double_ = startMediaDouble(state);
    if (!double_)
        return;
    VoiceAccount alice(QStringLiteral("alice"));
    VoiceAccount bob(QStringLiteral("bob"));
    VoiceAccount cid(QStringLiteral("cid"));
    for (auto _ : state) {
        const QString roomName = createVoiceServer(alice, { &bob, &cid }).lounge;
        RtcVideoClient camera;
        RtcVideoClient share;
        // If the camera fails to publish, the share is never started.
        if (!camera.publishMoving(double_->url(), roomToken(bob, roomName), k720p)
            || !share.publishMoving(double_->url(), roomToken(cid, roomName), k720p)) {
            state.SkipWithError(qPrintable(camera.log() + share.log() + double_->log().right(600)));
            return;
        }
        // Taken with both publishers running but before the engine exists, so the growth from here
        // is the receiving client's.
        const long before = residentKb();
        media::gst::GstMediaEngine engine(silentConfig());
        std::unique_ptr<media::MediaRoom> room = engine.createRoom({});
        FrameCounter counter(*room);
        // Started before the join, so a stall while connecting or starting the decoders counts
        // too.
        StallMeter stalls;
        runTask(room->connect(double_->url().toString(), roomToken(alice, roomName), {}), 30000);
        // The sum over both tracks: the 61st frame ends the wait, whichever track it comes from.
        if (!waitFor([&] { return counter.frames > 60; }, 120000)) {
            state.SkipWithError(qPrintable(double_->log().right(600)));
            return;
        }
        // The peak starts from the memory after warm-up and is raised at each check below, so a
        // brief rise between two checks is not seen.
        long peak = residentKb();
        QElapsedTimer window;
        window.start();
        waitFor(
            [&] {
                peak = std::max(peak, residentKb());
                return window.elapsed() >= receiveSeconds() * 1000;
            },
            receiveSeconds() * 1000 + 5000);
        state.counters["window_s"] = double(window.elapsed()) / 1000.0;
        state.counters["rss_mb"] = double(residentKb()) / 1024.0;
        state.counters["rss_peak_mb"] = double(peak) / 1024.0;
        state.counters["rss_before_join_mb"] = double(before) / 1024.0;
        state.counters["fps_shown_both"] = 1000.0 * counter.frames / double(window.elapsed());
        state.counters["longest_event_loop_stall_ms"] = stalls.longestMs();
        runTask(room->disconnect(), 10000);
    }
}

void BM_DeviceSwitchStall(benchmark::State &state)
{
    // Switching the speaker and the microphone during a call, as the
    // settings screen does: each switch lists the devices (GStreamer's
    // device monitor) and swaps the element. The event loop's longest stall.
    const std::unique_ptr<MediaDouble> double_ = startMediaDouble(state);
    if (!double_)
        return;
    VoiceAccount alice(QStringLiteral("alice"));
    for (auto _ : state) {
        const QString roomName = createVoiceServer(alice, {}).lounge;
        media::gst::GstEngineConfig config = silentConfig();
        // The real listing still runs, so its cost stays in the measurement. The added entries
        // give the switches below ids that exist even on a machine without sound hardware.
        config.devices = [] {
            QList<media::MediaDevice> devices = media::gst::listDevices();
            devices.append({ QStringLiteral("out-1"), QStringLiteral("Out 1"), media::MediaDevice::Kind::AudioOutput });
            devices.append({ QStringLiteral("out-2"), QStringLiteral("Out 2"), media::MediaDevice::Kind::AudioOutput });
            devices.append({ QStringLiteral("in-1"), QStringLiteral("In 1"), media::MediaDevice::Kind::AudioInput });
            return devices;
        };
        config.microphone = [](const std::optional<QString> &) {
            GstElement *source = media::gst::makeElement("audiotestsrc");
            // A live source produces samples at the clock's pace, as a microphone does, instead of
            // as fast as they are taken.
            g_object_set(source, "is-live", TRUE, nullptr);
            return source;
        };
        media::gst::GstMediaEngine engine(config);
        std::unique_ptr<media::MediaRoom> room = engine.createRoom({});
        media::ConnectOptions options;
        // The microphone is on from the join, so changing the input acts on a running capture.
        options.microphone = true;
        runTask(room->connect(double_->url().toString(), roomToken(alice, roomName), options), 30000);
        // Started after the join, so only stalls during the switching count.
        StallMeter stalls;
        QElapsedTimer clock;
        clock.start();
        const int switches = 10;
        for (int i = 0; i < switches; ++i) {
            // Even rounds pick out-2 and odd ones out-1, so each round asks for a different output
            // from the one before.
            runTask(room->setAudioOutputDevice(i % 2 ? QStringLiteral("out-1") : QStringLiteral("out-2")), 30000);
            runTask(room->setAudioInputDevice(QStringLiteral("in-1")), 30000);
            runTask(engine.enumerateDevices(), 30000);
        }
        state.counters["switches"] = switches;
        // One switch here is a whole round: output, input and a listing. 500 ms for the 10 rounds
        // gives 50.
        state.counters["ms_per_switch"] = double(clock.elapsed()) / switches;
        state.counters["longest_event_loop_stall_ms"] = stalls.longestMs();
        runTask(room->disconnect(), 10000);
    }
}

// One pass each, because the cases time their own windows and set counters that a further pass
// would overwrite. The time the library prints covers the whole pass, joins and waits included, so
// the counters are the results to read.
BENCHMARK(BM_CameraStreamSent)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CameraAndShareReceived)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeviceSwitchStall)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CameraFirstFrame)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CameraStreamReceived)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runMediaBenchmarks(argc, argv);
}
