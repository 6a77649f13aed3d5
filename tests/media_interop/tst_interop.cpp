#include "tst_interop.h"

#include "media/gst/gst_media_engine.h"
#include "media/media_room.h"
#include "media_double/rtc_tone_client.h"
#include "support/coro_test.h"
#include "support/tone_meter.h"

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

media::gst::GstEngineConfig engineConfig(ToneMeter *meter)
{
    media::gst::GstEngineConfig config;
    config.ice.localAddresses = { QStringLiteral("127.0.0.2") };
    config.microphone = [](const std::optional<QString> &) { return toneSource(kTone); };
    config.speaker = [meter](const std::optional<QString> &) { return meter->sink(); };
    return config;
}

} // namespace

void TestInterop::initTestCase()
{
    m_ann = std::make_unique<VoiceAccount>(QStringLiteral("ann"));
    m_bob = std::make_unique<VoiceAccount>(QStringLiteral("bob"));
    m_server = createVoiceServer(*m_ann, { m_bob.get() });
    MediaDouble::Options options { QString::fromLatin1(qgetenv("QUENLI_LIVEKIT_API_SECRET")) };
    // libnice leaves loopback out: the double's candidates are on the namespace's veth end as well.
    options.iceHost = QStringLiteral("127.0.0.2");
    m_double = std::make_unique<MediaDouble>(options);
    QVERIFY2(m_double->start(), qPrintable(m_double->errorString()));
}

void TestInterop::cleanupTestCase()
{
    if (QTest::currentTestFailed() || qEnvironmentVariableIsSet("QUENLI_MEDIA_DOUBLE_LOG"))
        qWarning().noquote() << "media double:" << m_double->log();
    m_double.reset();
}

void TestInterop::toneFromRtcNodeReachesOurEngine()
{
    RtcToneClient bob;
    QVERIFY2(bob.publish(m_double->url(), roomToken(*m_bob, m_server.lounge), kTone), qPrintable(bob.log()));

    ToneMeter meter;
    media::gst::GstMediaEngine engine(engineConfig(&meter));
    std::unique_ptr<media::MediaRoom> room = engine.createRoom(toneOptions());
    // The double hears the client's audio level extension: the tone makes its sender a speaker.
    QStringList speakers;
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
    QVERIFY(waitUntil([&] { return speakers == QStringList { m_bob->userId }; }));
    runTask(room->disconnect(), 10000);
}

void TestInterop::toneFromOurEngineReachesRtcNode()
{
    ToneMeter meter;
    media::gst::GstEngineConfig config = engineConfig(&meter);
    media::gst::GstMediaEngine engine(config);
    std::unique_ptr<media::MediaRoom> room = engine.createRoom(toneOptions());
    runTask(
        room->connect(m_double->url().toString(), roomToken(*m_ann, m_server.stage), { true, false, false }), 30000);

    RtcToneClient bob;
    const auto measured = bob.receive(m_double->url(), roomToken(*m_bob, m_server.stage), m_ann->userId);
    QVERIFY2(measured, qPrintable(bob.log() + m_double->log().right(600)));
    QCOMPARE(measured->from, m_ann->userId);
    QVERIFY2(qAbs(measured->frequency - kTone) < 5, qPrintable(QString::number(measured->frequency)));
    QVERIFY2(measured->rmsDbfs > -30, qPrintable(QString::number(measured->rmsDbfs)));
    // Our audio level extension made us a speaker at the server.
    QVERIFY2(measured->speakers.contains(m_ann->userId), qPrintable(measured->speakers.join(u',')));
    runTask(room->disconnect(), 10000);
}
