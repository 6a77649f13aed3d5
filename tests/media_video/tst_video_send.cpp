/*
 * Sends camera and screen video from our client through a media server double and checks it at
 * both ends: the sender's encoder state and preview, and what another client receives. init()
 * makes a new room, client and watcher for each test function or data row, while the double and
 * the two accounts last for the whole run. Tests that use the watcher begin with joinAlice().
 * Effects at the far end arrive later than the local call returns, so they are polled, while local
 * state is compared directly.
 */
#include "tst_video_send.h"

#include "media/gst/gst_media_engine.h"
#include "media/gst/local_video_track.h"
#include "media/gst/teardown.h"
#include "media/media_room.h"
#include "media_double/media_double.h"
#include "media_double/rtc_video_watcher.h"
#include "support/backend_main.h"
#include "support/coro_test.h"
#include "support/tone_meter.h"
#include "support/voice_accounts.h"

#include <QMutex>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWaitCondition>

#include <xcb/xcb.h>

using namespace quenli;
using namespace quenli::testing;
using media::gst::VideoCodec;
using media::gst::VideoSenderState;

namespace {

// The longest single wait, in milliseconds. A polled wait ends as soon as its condition holds, so
// the full 30 seconds pass only on a failure.
constexpr int kSeeMs = 30000;
const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kGreen(32, 192, 64);

// Lossy video coding shifts colours, so each channel may differ by up to 40 either way: for kGreen
// (32, 192, 64) a blue of 24 to 104 passes. Any two of the test colours lie more than 80 apart in
// some channel, so no picture can match two of them.
bool near(const QColor &seen, const QColor &expected)
{
    constexpr int kTolerance = 40;
    return qAbs(seen.red() - expected.red()) <= kTolerance && qAbs(seen.green() - expected.green()) <= kTolerance
        && qAbs(seen.blue() - expected.blue()) <= kTolerance;
}

// QColor::name() gives #rrggbb, so kRed becomes "test:#ff0000".
QString testCamera(const QColor &colour)
{
    return QStringLiteral("test:") + colour.name();
}

// A 1280 x 720 frame is read at (640, 360), far from edges that scaling or coding may blur.
// Callers make sure that a frame has come first, as a null image has no pixels.
QColor middleOf(const QImage &frame)
{
    return frame.pixelColor(frame.width() / 2, frame.height() / 2);
}

/// Paints on the X server the test runs on: the root window's colour and
/// windows of a colour, which last as long as this connection.
class XPainter {
public:
    // A null display name makes xcb take the display from the environment. The screen data belongs
    // to the connection, so it is not freed on its own and is valid only until the disconnect.
    XPainter()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    }
    ~XPainter() { xcb_disconnect(m_connection); }
    // A copy would disconnect the same connection a second time.
    XPainter(const XPainter &) = delete;
    XPainter &operator=(const XPainter &) = delete;

    void paintRoot(const QColor &colour)
    {
        // rgb() puts alpha in the top byte, which is masked off: kGreen goes from 0xff20c040 to
        // 0x20c040. This serves as a pixel value on a visual with eight bits a channel and red
        // highest.
        const uint32_t pixel = colour.rgb() & 0xffffff;
        xcb_change_window_attributes(m_connection, m_screen->root, XCB_CW_BACK_PIXEL, &pixel);
        // A new background pixel repaints nothing by itself. Clearing does, and a width and height
        // of 0 reach to the window's far edges.
        xcb_clear_area(m_connection, 0, m_screen->root, 0, 0, 0, 0);
        xcb_aux_sync();
    }

    xcb_window_t window(const QRect &area, const QColor &colour)
    {
        // The id is made on the client's side, so it can be used and returned without waiting for
        // a reply.
        const xcb_window_t window = xcb_generate_id(m_connection);
        const uint32_t pixel = colour.rgb() & 0xffffff;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_screen->root, int16_t(area.x()),
            int16_t(area.y()), uint16_t(area.width()), uint16_t(area.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
            m_screen->root_visual, XCB_CW_BACK_PIXEL, &pixel);
        // A new window is not shown until it is mapped. The server then fills it with its
        // background pixel, so no drawing is needed.
        xcb_map_window(m_connection, window);
        // The capture uses another connection, so the window must exist on the server before its
        // id is handed out.
        xcb_aux_sync();
        return window;
    }

private:
    /// A round trip: everything sent before has been done.
    void xcb_aux_sync() { free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

    xcb_connection_t *m_connection;
    xcb_screen_t *m_screen;
};

// Gives null when the publication has no track or one of another type. The publication itself must
// not be null.
media::gst::GstLocalVideoTrack *ownTrack(media::TrackPublication *publication)
{
    return qobject_cast<media::gst::GstLocalVideoTrack *>(publication->track());
}

} // namespace

/// One of our clients, sending video only.
struct VideoClient {
    // The room starts on the red camera, so a later switch to the blue one shows in the picture.
    VideoClient()
        : engine(config())
    {
        media::RoomOptions options;
        options.cameraCapture.deviceId = testCamera(kRed);
        room = engine.createRoom(options);
    }

    // Static, because it runs while the engine member is being built, before the room exists.
    static media::gst::GstEngineConfig config()
    {
        media::gst::GstEngineConfig config;
        config.ice.localAddresses = { QStringLiteral("127.0.0.2") };
        // Generated sound and a sink that discards it stand in for audio hardware, so the tests
        // need none.
        config.microphone = [](const std::optional<QString> &) { return toneSource(440); };
        config.speaker = [](const std::optional<QString> &) { return gst_element_factory_make("fakesink", nullptr); };
        // Lists just the blue camera, the one switched to later. The red one is named directly in
        // the room options.
        config.devices = [] {
            return QList<media::MediaDevice> {
                { testCamera(kBlue), QStringLiteral("Blue"), media::MediaDevice::Kind::VideoInput },
            };
        };
        return config;
    }

    media::LocalParticipant *local() const { return room->localParticipant(); }

    // Members are destroyed in reverse order, so the room goes before the engine that created it.
    media::gst::GstMediaEngine engine;
    std::unique_ptr<media::MediaRoom> room;
};

// Defined here and not in the header, where the types held by the unique_ptr members are only
// declared and could not be deleted.
TestVideoSend::TestVideoSend() = default;
TestVideoSend::~TestVideoSend() = default;

void TestVideoSend::initTestCase()
{
    // XPainter needs an X server, so on another platform the run fails here and the test functions
    // are not started.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    m_double = std::make_unique<MediaDouble>(
        MediaDouble::Options { QString::fromLatin1(qgetenv("QUENLI_LIVEKIT_API_SECRET")) });
    QVERIFY2(m_double->start(), qPrintable(m_double->errorString()));
    m_alice = std::make_unique<VoiceAccount>(QStringLiteral("alice"));
    m_bob = std::make_unique<VoiceAccount>(QStringLiteral("bob"));
}

// A new room keeps tracks of an earlier test or row out of the exact counts that the tests
// compare.
void TestVideoSend::init()
{
    m_room = createVoiceServer(*m_alice, { m_bob.get() }).lounge;
    m_client = std::make_unique<VideoClient>();
    m_watcher = std::make_unique<RtcVideoWatcher>();
}

void TestVideoSend::cleanup()
{
    // The watcher's log must be read before the watcher is reset.
    if (QTest::currentTestFailed())
        qWarning().noquote() << "media double:" << m_double->log() << "watcher:" << m_watcher->log();
    m_client.reset();
    m_watcher.reset();
}

void TestVideoSend::cleanupTestCase()
{
    m_double.reset();
}

// The watcher is started before alice connects, so it is there before she can publish. False means
// that the watcher did not start or that there is no local participant; a failed connect comes out
// of runTask() as an exception.
bool TestVideoSend::joinAlice()
{
    if (!m_watcher->start(m_double->url(), roomToken(*m_bob, m_room)))
        return false;
    runTask(m_client->room->connect(m_double->url().toString(), roomToken(*m_alice, m_room), {}), kSeeMs);
    return m_client->local() != nullptr;
}

// The VP9 rows stand on both sides of a limit: 1280 x 720 at 30 fps is 27,648,000 pixels a second
// and keeps VP9, while 1920 x 1080 at 15 fps is 31,104,000 and falls back to VP8.
void TestVideoSend::codecKeepsUpOrFallsBack_data()
{
    QTest::addColumn<QString>("requested");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("fps");
    QTest::addColumn<VideoCodec>("codec");
    QTest::newRow("vp9 360p30") << "vp9" << QSize(640, 360) << 30 << VideoCodec::Vp9;
    // Upper case here, as the codec's name is matched in either case.
    QTest::newRow("vp9 720p15") << "VP9" << QSize(1280, 720) << 15 << VideoCodec::Vp9;
    QTest::newRow("vp9 720p30") << "vp9" << QSize(1280, 720) << 30 << VideoCodec::Vp9;
    QTest::newRow("vp9 1080p15") << "vp9" << QSize(1920, 1080) << 15 << VideoCodec::Vp8;
    QTest::newRow("vp9 1080p30") << "vp9" << QSize(1920, 1080) << 30 << VideoCodec::Vp8;
    QTest::newRow("vp8 360p30") << "vp8" << QSize(640, 360) << 30 << VideoCodec::Vp8;
    // A small picture at a low rate, so the fallback comes from the name and not from the load.
    QTest::newRow("other codec") << "h264" << QSize(640, 360) << 15 << VideoCodec::Vp8;
}

void TestVideoSend::codecKeepsUpOrFallsBack()
{
    QFETCH(QString, requested);
    QFETCH(QSize, size);
    QFETCH(int, fps);
    QFETCH(VideoCodec, codec);
    QCOMPARE(media::gst::chooseVideoCodec(requested, size.width(), size.height(), fps), codec);
}

void TestVideoSend::cameraReachesTheOtherClient()
{
    QVERIFY(joinAlice());
    runTask(m_client->local()->setCameraEnabled(true), kSeeMs);
    const QList<media::TrackPublication *> videos = m_client->local()->videoPublications();
    QCOMPARE(videos.size(), 1);
    QCOMPARE(videos[0]->source(), media::TrackSource::Camera);
    QVERIFY(!videos[0]->sid().isEmpty());
    media::gst::GstLocalVideoTrack *track = ownTrack(videos[0]);
    QVERIFY(track);
    // What a camera gets when no publish options are given: VP8, 1.7 Mbit/s, 30 fps, 1280 x 720
    // and no degradation preference. The extra parentheses keep the macro from splitting the
    // braces at their commas.
    QCOMPARE(track->sender().state(), (VideoSenderState { VideoCodec::Vp8, 1'700'000, 30, 1280, 720, {} }));

    // The own picture, small, for the local tile.
    QSignalSpy previews(track, &media::VideoTrack::frameReady);
    QTRY_VERIFY_WITH_TIMEOUT(!previews.isEmpty(), kSeeMs);
    const QImage preview = previews.last().first().value<QImage>();
    // Half of 1280 x 720 each way, so the shape is kept.
    QCOMPARE(preview.size(), QSize(640, 360));
    QVERIFY(near(middleOf(preview), kRed));

    // The result is null until the watcher has this video, so it is fetched again once the wait
    // has succeeded.
    QTRY_VERIFY_WITH_TIMEOUT(m_watcher->video(m_alice->userId, QStringLiteral("camera")), kSeeMs);
    const RtcVideoWatcher::Video *seen = m_watcher->video(m_alice->userId, QStringLiteral("camera"));
    QCOMPARE(QSize(seen->width, seen->height), QSize(1280, 720));
    QVERIFY2(near(seen->colour, kRed), qPrintable(seen->colour.name()));
}

// Bob is a second client of ours here, so joinAlice() is not used: it would start the watcher with
// bob's account too.
void TestVideoSend::cameraReachesOurOtherClient()
{
    VideoClient bob;
    QImage latest;
    // Declared last, so it is destroyed first and takes its connections along before the image and
    // the room they refer to are gone. As the context object it also brings the frames to this
    // thread, so the image needs no lock.
    const QObject receiver;
    QObject::connect(bob.room.get(), &media::MediaRoom::trackSubscribed, &receiver,
        [&](media::Track *track, media::RemoteTrackPublication *, media::RemoteParticipant *) {
            if (auto *video = qobject_cast<media::VideoTrack *>(track))
                QObject::connect(video, &media::VideoTrack::frameReady, &receiver,
                    [&latest](const QImage &frame) { latest = frame; });
        });
    const QString url = m_double->url().toString();
    runTask(bob.room->connect(url, roomToken(*m_bob, m_room), {}), kSeeMs);
    runTask(m_client->room->connect(url, roomToken(*m_alice, m_room), {}), kSeeMs);
    runTask(m_client->local()->setCameraEnabled(true), kSeeMs);
    QTRY_VERIFY_WITH_TIMEOUT(!latest.isNull() && near(middleOf(latest), kRed), kSeeMs);
    QCOMPARE(latest.size(), QSize(1280, 720));
}

void TestVideoSend::cameraOffEndsThePublication()
{
    QVERIFY(joinAlice());
    const RtcVideoWatcher::Ended camera { m_alice->userId, QStringLiteral("camera") };
    runTask(m_client->local()->setCameraEnabled(true), kSeeMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_watcher->videos().size(), 1, kSeeMs);

    // Off as the voice service turns it off, then on and off again.
    runTask(m_client->local()->unpublishTrack(m_client->local()->videoPublications().first()->track()), kSeeMs);
    // The local list is empty as soon as the task has finished, but the watcher hears of it over
    // the network and is polled.
    QVERIFY(m_client->local()->videoPublications().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(m_watcher->ended(), QList { camera }, kSeeMs);

    runTask(m_client->local()->setCameraEnabled(true), kSeeMs);
    // The watcher keeps ended videos in its list, so the second publication makes the count 2 and
    // not 1 again.
    QTRY_COMPARE_WITH_TIMEOUT(m_watcher->videos().size(), 2, kSeeMs);
    runTask(m_client->local()->setCameraEnabled(false), kSeeMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_watcher->ended(), (QList { camera, camera }), kSeeMs);
    QVERIFY(m_client->local()->videoPublications().isEmpty());
}

void TestVideoSend::switchedCameraKeepsRunning()
{
    QVERIFY(joinAlice());
    runTask(m_client->local()->setCameraEnabled(true), kSeeMs);
    // The same track object and connection are used across the switch. Blue frames arriving on
    // them show that the source was changed within the track, without publishing a new one.
    media::gst::GstLocalVideoTrack *track = ownTrack(m_client->local()->videoPublications().first());
    QImage latest;
    const QObject receiver;
    QObject::connect(
        track, &media::VideoTrack::frameReady, &receiver, [&latest](const QImage &frame) { latest = frame; });
    QTRY_VERIFY_WITH_TIMEOUT(!latest.isNull() && near(middleOf(latest), kRed), kSeeMs);

    runTask(m_client->room->setVideoInputDevice(testCamera(kBlue)));
    QTRY_VERIFY_WITH_TIMEOUT(near(middleOf(latest), kBlue), kSeeMs);
    // An unknown device makes the switch throw, and the publication must outlive that failure.
    QVERIFY_THROWS_EXCEPTION(std::exception, runTask(m_client->room->setVideoInputDevice(QStringLiteral("unplugged"))));
    QCOMPARE(m_client->local()->videoPublications().size(), 1);
}

void TestVideoSend::screenShareReachesTheOtherClient_data()
{
    // An empty source stands for a share started through setScreenShareEnabled(). "window" is a
    // placeholder, as a window's id is known only once the test has created it.
    QTest::addColumn<QString>("source");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<VideoSenderState>("encoder");
    // A 640 x 480 display: never scaled up; 10 fps, 1.5 Mbit/s and the
    // degradation preference (the encoder's frame dropping and resizing) as published.
    QTest::newRow("screen") << "screen:0" << QSize(640, 480) << kGreen
                            << VideoSenderState { VideoCodec::Vp9, 1'500'000, 10, 640, 480,
                                   QStringLiteral("maintain-resolution") };
    QTest::newRow("window") << "window" << QSize(320, 240) << kBlue
                            << VideoSenderState { VideoCodec::Vp9, 1'500'000, 10, 320, 240,
                                   QStringLiteral("balanced") };
    // The engine's own share: the room's options, 15 fps and 2.5 Mbit/s in VP8.
    QTest::newRow("default screen") << "" << QSize(640, 480) << kGreen
                                    << VideoSenderState { VideoCodec::Vp8, 2'500'000, 15, 640, 480, {} };
}

void TestVideoSend::screenShareReachesTheOtherClient()
{
    QFETCH(QString, source);
    QFETCH(QSize, size);
    QFETCH(QColor, colour);
    QFETCH(VideoSenderState, encoder);
    // Kept to the end of the row, as closing the connection destroys its window. The window covers
    // 40 to 359 across and 40 to 279 down, which includes the middle of the screen at (320, 240),
    // so the later screen row relies on it being gone to see green there.
    XPainter painter;
    painter.paintRoot(kGreen);
    if (source == u"window")
        source = QStringLiteral("window:%1").arg(painter.window({ QPoint(40, 40), size }, kBlue));
    QVERIFY(joinAlice());

    if (source.isEmpty()) {
        runTask(m_client->local()->setScreenShareEnabled(true, true), kSeeMs);
    } else {
        media::ScreenShareCaptureOptions capture;
        capture.sourceId = source;
        // The size is an upper bound larger than either source, so nothing is scaled. The capture
        // asks for 15 fps but is capped at 10, the rate expected of the encoder.
        capture.width = 1280;
        capture.height = 720;
        capture.fps = 15;
        capture.maxFrameRate = 10;
        auto track = runTask(m_client->engine.createScreenShareTrack(capture));
        // Frames come before the share is published.
        QSignalSpy previews(track.get(), &media::VideoTrack::frameReady);
        QTRY_VERIFY_WITH_TIMEOUT(!previews.isEmpty(), kSeeMs);
        // Unlike the camera's preview, these sources are small enough to come through at their own
        // size.
        QCOMPARE(previews.first().first().value<QImage>().size(), size);
        media::VideoPublishOptions publish;
        publish.codec = QStringLiteral("vp9");
        publish.maxFramerate = 10;
        publish.maxBitrate = 1'500'000;
        publish.degradationPreference = encoder.degradation;
        runTask(m_client->local()->publishVideoTrack(track, publish), kSeeMs);
    }
    const QList<media::TrackPublication *> videos = m_client->local()->videoPublications();
    QCOMPARE(videos.size(), 1);
    QCOMPARE(videos[0]->source(), media::TrackSource::ScreenShare);
    QCOMPARE(ownTrack(videos[0])->sender().state(), encoder);

    QTRY_VERIFY_WITH_TIMEOUT(m_watcher->video(m_alice->userId, QStringLiteral("screen_share")), kSeeMs);
    const RtcVideoWatcher::Video *seen = m_watcher->video(m_alice->userId, QStringLiteral("screen_share"));
    QCOMPARE(QSize(seen->width, seen->height), size);
    QVERIFY2(near(seen->colour, colour), qPrintable(seen->colour.name()));

    // Ends the share whether setScreenShareEnabled() or publishVideoTrack() began it.
    runTask(m_client->local()->setScreenShareEnabled(false, false), kSeeMs);
    QVERIFY(m_client->local()->videoPublications().isEmpty());
    const RtcVideoWatcher::Ended share { m_alice->userId, QStringLiteral("screen_share") };
    QTRY_COMPARE_WITH_TIMEOUT(m_watcher->ended(), QList { share }, kSeeMs);
}

// No room is joined: the capture is created by the engine alone, so a missing source must fail
// there, before there is a track to publish.
void TestVideoSend::missingScreenFailsTheShare()
{
    for (const QString &gone : { QStringLiteral("screen:7"), QStringLiteral("window:4194303") }) {
        media::ScreenShareCaptureOptions capture;
        capture.sourceId = gone;
        QVERIFY_THROWS_EXCEPTION(std::exception, runTask(m_client->engine.createScreenShareTrack(capture)));
    }
}

namespace {

/// Holds a source's streaming thread in a buffer probe until released, or
/// gives up after a long while and says so.
struct StreamingHold {
    // Guards the three flags, which the streaming thread and the test's thread both use.
    QMutex lock;
    QWaitCondition wake;
    bool holding = false;
    bool released = false;
    bool gaveUp = false;

    // Runs on the streaming thread for each buffer. The wait frees the lock, so the test can read
    // holding and call release() meanwhile, and the loop covers wake-ups without a release. Once
    // released or given up, later buffers pass straight through. The 20 second limit is below
    // kSeeMs, so a blocked stop ends in a failed check and not in a hang.
    static GstPadProbeReturn onBuffer(GstPad *, GstPadProbeInfo *, gpointer data)
    {
        auto &hold = *static_cast<StreamingHold *>(data);
        const QMutexLocker locker(&hold.lock);
        hold.holding = true;
        while (!hold.released && !hold.gaveUp)
            hold.gaveUp = !hold.wake.wait(&hold.lock, QDeadlineTimer(20000));
        return GST_PAD_PROBE_OK;
    }

    void release()
    {
        const QMutexLocker locker(&lock);
        released = true;
        wake.wakeAll();
    }
};

} // namespace

void TestVideoSend::stoppedCaptureLeavesTheLoopTurning()
{
    // The capture's streaming thread is held until this thread's loop turns:
    // stopping the capture must not wait here for that thread.
    StreamingHold hold;
    GstElement *source = gst_element_factory_make("videotestsrc", nullptr);
    QVERIFY(source);
    g_object_set(source, "is-live", TRUE, nullptr);
    GstPad *pad = gst_element_get_static_pad(source, "src");
    // The probe keeps a bare pointer to hold, with no destroy callback, so hold must outlive the
    // streaming thread.
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &StreamingHold::onBuffer, &hold, nullptr);
    gst_object_unref(pad);
    auto track = media::gst::GstLocalVideoTrack::start(
        source, { 320, 240, 15 }, {}, QStringLiteral("The test source did not start."));
    // Stopping before the thread is held would prove nothing.
    QVERIFY(waitUntil(
        [&] {
            const QMutexLocker locker(&hold.lock);
            return hold.holding;
        },
        kSeeMs));

    bool turned = false;
    // A zero timer fires only when the event loop turns. If track.reset() waited for the streaming
    // thread, the release could not run and the hold would give up after 20 seconds.
    QTimer::singleShot(0, [&] {
        turned = true;
        hold.release();
    });
    track.reset();
    QVERIFY(waitUntil([&] { return turned; }, kSeeMs));
    // The teardown still uses the probe, so it must finish before hold goes out of scope.
    media::gst::waitForTeardowns();
    QVERIFY2(!hold.gaveUp, "the capture was stopped on the loop's own thread");
}
