/*
 * Sends sound and video between our GStreamer engine and another RTC client through a local media
 * double. The accounts, the server and the double are set up once and shared; each test makes its
 * own engine, room and client. The tests judge media by what arrives, a measured tone or the
 * colour of a frame, and read the double's log to see what was done at the server. Each wait
 * settles one step before the next begins, so their order matters.
 */
#include "tst_interop.h"

#include "media/gst/gst_media_engine.h"
#include "media/media_room.h"
#include "media/track.h"
#include "media/track_publication.h"
#include "media_double/rtc_tone_client.h"
#include "media_double/rtc_video_client.h"
#include "support/coro_test.h"
#include "support/themed.h"
#include "support/tone_meter.h"
#include "ui/voice/video_tile.h"

#include <QTest>

using namespace quenli;
using namespace quenli::testing;

namespace {

constexpr double kTone = 440;

media::RoomOptions toneOptions()
{
    // Noise suppression and gain control would take a steady tone for noise.
    media::RoomOptions options;
    options.audioCapture.noiseSuppression = false;
    options.audioCapture.autoGainControl = false;
    return options;
}

// The speaker callback keeps the bare `meter` pointer, so the meter must outlive the engine; the
// tests declare it first for that reason. Both callbacks ignore the device id, so every device
// gives the same tone and the same meter.
media::gst::GstEngineConfig engineConfig(ToneMeter *meter)
{
    media::gst::GstEngineConfig config;
    // A loopback address keeps the media on this machine.
    config.ice.localAddresses = { QStringLiteral("127.0.0.2") };
    config.microphone = [](const std::optional<QString> &) { return toneSource(kTone); };
    config.speaker = [meter](const std::optional<QString> &) { return meter->sink(); };
    return config;
}

/// Every corner and the middle within `tolerance` of `colour` on each channel.
bool isSolid(const QImage &frame, QColor colour, int tolerance = 40)
{
    // No frame yet counts as not solid, so this can serve directly as the condition of a wait.
    if (frame.isNull())
        return false;
    const int right = frame.width() - 1;
    const int bottom = frame.height() - 1;
    // For 320x240 the points are the corners up to (319, 239) and the middle (159, 119). Checking
    // all five catches a frame that is only partly decoded or still changing colour.
    for (const QPoint point :
        { QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom), QPoint(right / 2, bottom / 2) }) {
        const QColor seen = frame.pixelColor(point);
        if (qAbs(seen.red() - colour.red()) > tolerance || qAbs(seen.green() - colour.green()) > tolerance
            || qAbs(seen.blue() - colour.blue()) > tolerance)
            return false;
    }
    return true;
}

QString describe(const QImage &frame)
{
    // Failure messages are built from this, perhaps before the first frame, and a null image has
    // no pixel to read. With a frame the text is like "320x240, middle #fe0000".
    if (frame.isNull())
        return QStringLiteral("no frame");
    return QStringLiteral("%1x%2, middle %3")
        .arg(frame.width())
        .arg(frame.height())
        .arg(frame.pixelColor(frame.width() / 2, frame.height() / 2).name());
}

} // namespace

void TestInterop::initTestCase()
{
    m_ann = std::make_unique<VoiceAccount>(QStringLiteral("ann"));
    m_bob = std::make_unique<VoiceAccount>(QStringLiteral("bob"));
    m_server = createVoiceServer(*m_ann, { m_bob.get() });
    m_double = std::make_unique<MediaDouble>(
        MediaDouble::Options { QString::fromLatin1(qgetenv("QUENLI_LIVEKIT_API_SECRET")) });
    // A failure in initTestCase makes Qt Test skip the tests, which could not run without the
    // double.
    QVERIFY2(m_double->start(), qPrintable(m_double->errorString()));
}

void TestInterop::cleanupTestCase()
{
    // The log must be read before the double goes. The environment variable asks for it after a
    // passing run too.
    if (QTest::currentTestFailed() || qEnvironmentVariableIsSet("QUENLI_MEDIA_DOUBLE_LOG"))
        qWarning().noquote() << "media double:" << m_double->log();
    m_double.reset();
}

void TestInterop::toneFromRtcNodeReachesOurEngine()
{
    RtcToneClient bob;
    // Bob publishes before our engine joins, so the engine has to pick up a participant and a
    // track that are already in the room.
    QVERIFY2(bob.publish(m_double->url(), roomToken(*m_bob, m_server.lounge), kTone), qPrintable(bob.log()));

    ToneMeter meter;
    media::gst::GstMediaEngine engine(engineConfig(&meter));
    std::unique_ptr<media::MediaRoom> room = engine.createRoom(toneOptions());
    // The double hears the client's audio level extension: the tone makes its sender a speaker.
    QStringList speakers;
    // Connected before the room is, so the first list is not missed. Each signal carries the whole
    // list, hence the clear.
    QObject::connect(
        room.get(), &media::MediaRoom::activeSpeakersChanged, room.get(), [&](const QList<media::Participant *> &now) {
            speakers.clear();
            for (const media::Participant *participant : now)
                speakers.append(participant->identity());
        });
    runTask(room->connect(m_double->url().toString(), roomToken(*m_ann, m_server.lounge), {}), 30000);
    QVERIFY(waitUntil([&] { return room->remoteParticipants().size() == 1; }));
    QCOMPARE(room->remoteParticipants().first()->identity(), m_bob->userId);
    QVERIFY2(waitUntil([&] { return meter.reading().isTone(kTone); }, 30000),
        qPrintable(QStringLiteral("%1 Hz, rms %2").arg(meter.reading().frequency).arg(meter.reading().rms)
            + m_double->log().right(600)));
    // The list must be Bob and nobody else.
    QVERIFY(waitUntil([&] { return speakers == QStringList { m_bob->userId }; }));

    // Disabled at the server, the track stops reaching us; enabled, it is back.
    const QList<media::TrackPublication *> audio = room->remoteParticipants().first()->audioPublications();
    QCOMPARE(audio.size(), 1);
    // The list holds the base type, while disable() is called on the remote kind, so the cast has
    // to succeed first.
    auto *publication = qobject_cast<media::RemoteTrackPublication *>(audio.first());
    QVERIFY(publication);
    publication->disable();
    QVERIFY2(waitUntil([&] { return meter.reading().isSilent(); }, 10000),
        qPrintable(QStringLiteral("%1 Hz, rms %2").arg(meter.reading().frequency).arg(meter.reading().rms)));
    // Not only muted here: the server stopped sending it.
    const QString forwarding = QStringLiteral(" forwarding %1 to %2").arg(publication->sid(), m_ann->userId);
    QVERIFY(waitUntil([&] { return m_double->log().contains(QStringLiteral("pause") + forwarding); }));
    // Asked for only once the pause is in the log, so the double has acted on the first request
    // before it gets the second.
    publication->enable();
    QVERIFY(waitUntil([&] { return meter.reading().isTone(kTone); }, 10000));
    QVERIFY(waitUntil([&] { return m_double->log().contains(QStringLiteral("resume") + forwarding); }));
    runTask(room->disconnect(), 10000);
}

void TestInterop::toneFromOurEngineReachesRtcNode()
{
    // The engine is given a speaker as in the other tests, but nothing is read from this meter.
    ToneMeter meter;
    media::gst::GstEngineConfig config = engineConfig(&meter);
    media::gst::GstMediaEngine engine(config);
    std::unique_ptr<media::MediaRoom> room = engine.createRoom(toneOptions());
    runTask(
        room->connect(m_double->url().toString(), roomToken(*m_ann, m_server.stage), { true, false, false }), 30000);

    RtcToneClient bob;
    const auto measured = bob.receive(m_double->url(), roomToken(*m_bob, m_server.stage), m_ann->userId);
    // Without a measurement there is nothing to compare, so this check must come before the result
    // is read.
    QVERIFY2(measured, qPrintable(bob.log() + m_double->log().right(600)));
    QCOMPARE(measured->from, m_ann->userId);
    // From above 435 to below 445 Hz passes, enough to tell the tone from another one.
    QVERIFY2(qAbs(measured->frequency - kTone) < 5, qPrintable(QString::number(measured->frequency)));
    // -30 dBFS is about 3% of full scale (10^(-30/20) = 0.032), so a barely audible remnant of the
    // tone does not pass.
    QVERIFY2(measured->rmsDbfs > -30, qPrintable(QString::number(measured->rmsDbfs)));
    // Our audio level extension made us a speaker at the server.
    QVERIFY2(measured->speakers.contains(m_ann->userId), qPrintable(measured->speakers.join(u',')));
    runTask(room->disconnect(), 10000);
}

void TestInterop::videoFromRtcNodeReachesOurEngine()
{
    // A server made for this test alone, so the rooms of the tone tests leave no participants or
    // tracks in it.
    const QString roomName = createVoiceServer(*m_ann, { m_bob.get() }).lounge;
    const QSize size(320, 240);
    RtcVideoClient bob;
    QVERIFY2(
        bob.publish(m_double->url(), roomToken(*m_bob, roomName), size, QStringLiteral("red")), qPrintable(bob.log()));

    ToneMeter meter;
    media::gst::GstMediaEngine engine(engineConfig(&meter));
    std::unique_ptr<media::MediaRoom> room = engine.createRoom(toneOptions());
    QImage latest;
    int frames = 0;
    media::RemoteTrackPublication *camera = nullptr;
    // Connected before the room joins, because Bob already publishes and his track can arrive
    // during the connect.
    QObject::connect(room.get(), &media::MediaRoom::trackSubscribed, room.get(),
        [&](media::Track *track, media::RemoteTrackPublication *publication, media::RemoteParticipant *) {
            auto *video = qobject_cast<media::VideoTrack *>(track);
            // The signal is emitted for tracks in general; one that is not video leaves `camera`
            // and the frame count alone.
            if (!video)
                return;
            camera = publication;
            QObject::connect(video, &media::VideoTrack::frameReady, room.get(), [&](const QImage &frame) {
                latest = frame;
                ++frames;
            });
        });
    runTask(room->connect(m_double->url().toString(), roomToken(*m_ann, roomName), {}), 30000);
    QVERIFY2(waitUntil([&] { return isSolid(latest, Qt::red); }, 30000),
        qPrintable(describe(latest) + bob.log() + m_double->log().right(600)));
    QCOMPARE(latest.size(), size);
    QCOMPARE(latest.format(), QImage::Format_RGB32);
    // `camera` is set by now: the red frame waited for above can come only from the track
    // subscribed with it.
    QCOMPARE(camera->source(), media::TrackSource::Camera);
    // Drawn by a tile through its colour correction: red keeps 0.88 of itself.
    Themed themed;
    ui::voice::VideoTile tile(themed.theme, nullptr);
    tile.resize(320, 240);
    tile.setModel({ room->remoteParticipants().first(), ui::voice::TileMode::Camera });
    tile.show();
    QVERIFY(waitUntil([&] { return tile.hasFrame(); }, 10000));
    // The picture is made off the UI thread, shortly after the frame.
    QVERIFY2(waitUntil([&] { return isSolid(tile.grab().toImage().copy(40, 40, 240, 140), QColor(225, 8, 8)); }, 10000),
        qPrintable(tile.grab().toImage().pixelColor(160, 110).name()));
    // A change at the sender shows that frames keep coming and that the red one was not just held.
    QVERIFY(bob.setColour(QStringLiteral("green")));
    QVERIFY2(waitUntil([&] { return isSolid(latest, Qt::green); }, 10000), qPrintable(describe(latest)));

    // Disabled, the server stops forwarding and not one frame comes through.
    const QString forwarding = QStringLiteral(" forwarding %1 to %2").arg(camera->sid(), m_ann->userId);
    camera->disable();
    // Counted straight after disable(), so frames already on their way at that moment have to be
    // dropped too, not only those the server holds back.
    const int before = frames;
    QVERIFY(waitUntil([&] { return m_double->log().contains(QStringLiteral("pause") + forwarding); }));
    // Changed while nothing is forwarded: after enabling, a kept green frame cannot pass for a new
    // picture.
    QVERIFY(bob.setColour(QStringLiteral("blue")));
    // Earlier requests may already be in the log, so the check below looks for a higher count, not
    // just for the text.
    const qsizetype losses = m_double->log().count(QStringLiteral("picture loss of ") + camera->sid());
    QCOMPARE(frames, before);

    // Enabled, the picture returns with what is sent now, and a keyframe was asked for.
    camera->enable();
    QVERIFY(waitUntil([&] { return m_double->log().contains(QStringLiteral("resume") + forwarding); }));
    QVERIFY2(waitUntil([&] { return isSolid(latest, Qt::blue); }, 10000), qPrintable(describe(latest)));
    QVERIFY(waitUntil(
        [&] { return m_double->log().count(QStringLiteral("picture loss of ") + camera->sid()) > losses; }, 10000));
    runTask(room->disconnect(), 10000);
}
