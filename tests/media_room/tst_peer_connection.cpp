#include "tst_peer_connection.h"

#include "media/gst/microphone.h"
#include "media/gst/peer_connection.h"
#include "media/gst/speaker.h"
#include "media/gst/unsupported_options.h"
#include "support/coro_test.h"
#include "support/tone_meter.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <memory>

using namespace quenli::media::gst;
using quenli::testing::runTask;
using quenli::testing::ToneMeter;

namespace {

const IceConfig kIce { { QStringLiteral("127.0.0.2") } };

MicrophoneSettings plainSettings(quint32 ssrc)
{
    // Noise suppression would take a steady tone for noise.
    MicrophoneSettings settings;
    settings.noiseSuppression = false;
    settings.autoGainControl = false;
    settings.ssrc = ssrc;
    return settings;
}

/// One direction: a sending connection with a microphone on a tone, and a
/// receiving one playing into a meter.
struct Direction {
    // Declared first so that it outlives the pipelines that play into it.
    ToneMeter meter;
    std::unique_ptr<PeerConnection> sender;
    std::unique_ptr<PeerConnection> receiver;
    std::unique_ptr<Microphone> microphone;
    std::unique_ptr<Speaker> speaker;
    QString streamId;

    Direction(double hz, quint32 ssrc)
    {
        sender = std::make_unique<PeerConnection>(QStringLiteral("send"), kIce);
        receiver = std::make_unique<PeerConnection>(QStringLiteral("receive"), kIce);
        microphone
            = std::make_unique<Microphone>(sender->pipeline(), quenli::testing::toneSource(hz), plainSettings(ssrc));
        sender->addSendTransceiver(microphone->rtpPad(), microphone->rtpCaps());
        speaker = std::make_unique<Speaker>(receiver->pipeline(), meter.sink(), QString());
        receiver->setIncomingStream([this](GstPad *pad, const QString &stream, const QString &) {
            streamId = stream;
            speaker->addStream(pad, stream);
        });
        trickle(*sender, *receiver);
        trickle(*receiver, *sender);
        sender->start();
        receiver->start();
    }

    static void trickle(PeerConnection &from, PeerConnection &to)
    {
        QObject::connect(&from, &PeerConnection::localCandidate, &to,
            [&to](int mline, const QString &candidate) { to.addRemoteCandidate(mline, candidate); });
    }

    QString negotiate()
    {
        const QString offer = runTask(sender->createOffer());
        runTask(receiver->setRemoteOffer(offer));
        const QString answer = runTask(receiver->createAnswer());
        runTask(sender->setRemoteAnswer(answer));
        return offer;
    }
};

} // namespace

void TestPeerConnection::toneCrossesEachWay()
{
    // Two directions at once with different tones: each side must hear the
    // other's tone, not its own.
    Direction there(440, 0x1111);
    Direction back(660, 0x2222);
    there.negotiate();
    back.negotiate();

    QTRY_VERIFY_WITH_TIMEOUT(there.meter.reading().isTone(440), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(back.meter.reading().isTone(660), 15000);
    QCOMPARE(there.sender->state(), PeerConnection::State::Connected);

    there.microphone->setMuted(true);
    QTRY_VERIFY_WITH_TIMEOUT(there.meter.reading().isSilent(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(back.meter.reading().isTone(660), 5000);
    there.microphone->setMuted(false);
    QTRY_VERIFY_WITH_TIMEOUT(there.meter.reading().isTone(440), 5000);
}

void TestPeerConnection::toneCrossesOverTcpWithoutUdp()
{
    // Every UDP packet of the namespace dropped: ICE pairs the TCP candidates.
    const auto nft = [](const QStringList &arguments) { return QProcess::execute(QStringLiteral("nft"), arguments); };
    QProcess rules;
    rules.start(QStringLiteral("nft"), { QStringLiteral("-f"), QStringLiteral("-") });
    rules.write("table inet quenli_no_udp {\n  chain out {\n    type filter hook output priority 0;\n"
                "    meta l4proto udp drop\n  }\n}\n");
    rules.closeWriteChannel();
    QVERIFY(rules.waitForFinished() && rules.exitCode() == 0);
    const auto restore = qScopeGuard([&] {
        nft({ QStringLiteral("delete"), QStringLiteral("table"), QStringLiteral("inet"),
            QStringLiteral("quenli_no_udp") });
    });
    Direction there(440, 0x3333);
    there.negotiate();
    QTRY_VERIFY_WITH_TIMEOUT(there.meter.reading().isTone(440), 20000);
    QCOMPARE(there.sender->state(), PeerConnection::State::Connected);
}

void TestPeerConnection::offerCarriesSsrcAndAudioLevel()
{
    Direction direction(440, 0x12345678);
    const QString offer = direction.negotiate();
    QVERIFY2(offer.contains(QStringLiteral("a=ssrc:305419896 ")), qPrintable(offer));
    QVERIFY2(offer.contains(QStringLiteral("a=extmap:1 urn:ietf:params:rtp-hdrext:ssrc-audio-level vad=on")),
        qPrintable(offer));
    QVERIFY2(offer.contains(QStringLiteral("a=rtpmap:111 OPUS/48000/2")), qPrintable(offer));
    QVERIFY(offer.contains(QStringLiteral("a=sendonly")));
    // Only the namespace's own address is offered.
    const QStringList candidates = offer.split(u'\n').filter(QStringLiteral("a=candidate"));
    for (const QString &candidate : candidates)
        QVERIFY2(candidate.contains(QStringLiteral(" 127.0.0.2 ")), qPrintable(candidate));
}

void TestPeerConnection::iceServerAddressesForWebrtcbin_data()
{
    using Kind = IceServerUri::Kind;
    QTest::addColumn<QString>("url");
    QTest::addColumn<std::optional<IceServerUri>>("expected");
    const QString user = QStringLiteral("u%3Ab:p%2Bw%2F%3D");
    const auto made = [](Kind kind, const QString &uri) { return std::optional(IceServerUri { kind, uri }); };
    QTest::newRow("STUN with a port") << QStringLiteral("stun:stun.example.net:19302")
                                      << made(Kind::Stun, QStringLiteral("stun://stun.example.net:19302"));
    QTest::newRow("STUN without a port") << QStringLiteral("stun:10.0.0.1")
                                         << made(Kind::Stun, QStringLiteral("stun://10.0.0.1:3478"));
    QTest::newRow("TURN, UDP by default")
        << QStringLiteral("turn:relay.example.net:3478")
        << made(Kind::Turn, QStringLiteral("turn://%1@relay.example.net:3478?transport=udp").arg(user));
    QTest::newRow("TURN over TCP") << QStringLiteral("turn:relay.example.net:443?transport=tcp")
                                   << made(Kind::Turn,
                                          QStringLiteral("turn://%1@relay.example.net:443?transport=tcp").arg(user));
    QTest::newRow("TURN on IPv6") << QStringLiteral("turn:[2001:db8::1]:3478?transport=udp")
                                  << made(Kind::Turn,
                                         QStringLiteral("turn://%1@[2001:db8::1]:3478?transport=udp").arg(user));
    // Through a tunnel: libnice would speak it as plain TCP.
    QTest::newRow("TURN over TLS") << QStringLiteral("turns:relay.example.net:443?transport=tcp")
                                   << std::optional(IceServerUri {
                                          Kind::TurnTls, {}, QStringLiteral("relay.example.net"), 443, user });
    QTest::newRow("another scheme") << QStringLiteral("https://relay.example.net") << std::optional<IceServerUri>();
    QTest::newRow("no host") << QStringLiteral("turn::3478") << std::optional<IceServerUri>();
}

void TestPeerConnection::iceServerAddressesForWebrtcbin()
{
    QFETCH(QString, url);
    QFETCH(std::optional<IceServerUri>, expected);
    const std::optional<IceServerUri> uri = webrtcIceUri(url, QStringLiteral("u:b"), QStringLiteral("p+w/="));
    QVERIFY(uri == expected);
    if (uri && uri->kind == IceServerUri::Kind::TurnTls)
        QCOMPARE(uri->viaTunnel(4000), QStringLiteral("turn://u%3Ab:p%2Bw%2F%3D@127.0.0.1:4000?transport=tcp"));
}

void TestPeerConnection::optionsLeftUndoneAreNamed()
{
    const auto named = [](const QStringList &left) {
        QStringList names;
        for (const QString &entry : left)
            names << entry.section(u':', 0, 0);
        return names;
    };
    // The room's defaults ask for two things this engine does not do.
    quenli::media::RoomOptions room;
    QCOMPARE(named(unsupportedRoomOptions(room)),
        (QStringList { QStringLiteral("typing-noise detection"), QStringLiteral("redundant audio (RED)") }));
    room.audioCapture.typingNoiseDetection = false;
    room.audioPublish.red = false;
    room.audioPublish.preConnectBuffer = true;
    QCOMPARE(named(unsupportedRoomOptions(room)), QStringList { QStringLiteral("pre-connect audio buffer") });

    quenli::media::VideoPublishOptions share;
    share.codec = QStringLiteral("vp9");
    QCOMPARE(named(unsupportedPublishOptions(share)),
        (QStringList { QStringLiteral("simulcast layers"), QStringLiteral("a second stream in the backup codec") }));
    // VP8 backed up by VP8 is one stream anyway.
    share.codec = QStringLiteral("vp8");
    share.simulcast = false;
    QVERIFY(unsupportedPublishOptions(share).isEmpty());
}
