#include "tst_relayed_room.h"

#include "media_double/media_double.h"
#include "room_client.h"
#include "support/voice_accounts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QTcpSocket>
#include <QTest>

using namespace quenli;
using namespace quenli::testing;

namespace {

// A bound, not a goal: on two busy cores a relayed path over TCP took 20 s to carry the tone.
constexpr int kRelayedHearMs = 60000;
// The double's candidates stay on 127.0.0.2; the relay and the clients get
// addresses of their own, so that rules can tell the paths apart.
constexpr const char *kRelayAddress = "127.0.0.3";
constexpr const char *kClientAddress = "127.0.0.4";
constexpr quint16 kRelayPort = 3478;
constexpr quint16 kRelayTlsPort = 5349;
const QString kUser = QStringLiteral("quenli");
// What a colon or a slash in a credential does to a TURN address is tested too.
const QString kCredential = QStringLiteral("p+a/s:s=");

bool run(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

/// The packets counted so far by the named counter of the test's table.
qint64 counted(const char *counter)
{
    QProcess process;
    process.start(QStringLiteral("nft"),
        { QStringLiteral("list"), QStringLiteral("counter"), QStringLiteral("inet"), QStringLiteral("quenli_relay"),
            QString::fromLatin1(counter) });
    process.waitForFinished(10000);
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("packets (\\d+)"))
                                              .match(QString::fromUtf8(process.readAllStandardOutput()));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

/// Drops the client's UDP that `blocked` matches ("|" between matches) and
/// counts what reaches the relay's `tcpPort` and what the relay sends the double.
bool block(const QString &blocked, int tcpPort)
{
    const QString relay = QLatin1String(kRelayAddress);
    QString rules = QStringLiteral("table inet quenli_relay {\n"
                                   "  counter direct {}\n  counter relayed {}\n  counter turn_tcp {}\n"
                                   "  chain out {\n    type filter hook output priority 0;\n");
    for (const QString &match : blocked.split(u'|'))
        rules += QStringLiteral("    %1 meta l4proto udp counter name direct drop\n").arg(match);
    rules += QStringLiteral("    ip daddr %1 tcp dport %2 counter name turn_tcp\n").arg(relay).arg(tcpPort);
    rules += QStringLiteral("    ip saddr %1 ip daddr 127.0.0.2 meta l4proto udp counter name relayed\n  }\n}\n")
                 .arg(relay);
    return run(QStringLiteral("nft"), { QStringLiteral("-f"), QStringLiteral("-") }, rules.toUtf8());
}

QByteArray iceServers(const QString &url)
{
    const QJsonObject server { { QStringLiteral("urls"), QJsonArray { url } }, { QStringLiteral("username"), kUser },
        { QStringLiteral("credential"), kCredential } };
    return QJsonDocument(QJsonArray { server }).toJson(QJsonDocument::Compact);
}

} // namespace

TestRelayedRoom::TestRelayedRoom() = default;
TestRelayedRoom::~TestRelayedRoom() = default;

void TestRelayedRoom::initTestCase()
{
    QVERIFY2(qEnvironmentVariable("QUENLI_IN_NETNS") == u"1", "runs in scripts/netns-run only");
    for (const char *address : { kRelayAddress, kClientAddress }) {
        QVERIFY(run(QStringLiteral("ip"),
            { QStringLiteral("addr"), QStringLiteral("replace"), QString::fromLatin1(address) + QStringLiteral("/32"),
                QStringLiteral("dev"), QStringLiteral("qmedia0") }));
    }
    QVERIFY(m_state.isValid());
    const QString state = m_state.path();
    // A certificate for the relay's address, which the clients are given to trust.
    QVERIFY(run(QStringLiteral("openssl"),
        { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
            QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-keyout"),
            state + QStringLiteral("/key.pem"), QStringLiteral("-out"), state + QStringLiteral("/cert.pem"),
            QStringLiteral("-subj"), QStringLiteral("/CN=%1").arg(QLatin1String(kRelayAddress)),
            QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:%1").arg(QLatin1String(kRelayAddress)) }));
    m_certificate = QSslCertificate::fromPath(state + QStringLiteral("/cert.pem"));
    QCOMPARE(m_certificate.size(), 1);
    // Long-term credentials, peers on loopback allowed (the double is one), TLS on its own port, no admin shell.
    m_relay.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_relay.start(QStringLiteral("turnserver"),
        { QStringLiteral("--listening-ip=%1").arg(QLatin1String(kRelayAddress)),
            QStringLiteral("--relay-ip=%1").arg(QLatin1String(kRelayAddress)),
            QStringLiteral("--listening-port=%1").arg(kRelayPort),
            QStringLiteral("--tls-listening-port=%1").arg(kRelayTlsPort),
            QStringLiteral("--cert=%1/cert.pem").arg(state), QStringLiteral("--pkey=%1/key.pem").arg(state),
            QStringLiteral("--lt-cred-mech"), QStringLiteral("--user=%1:%2").arg(kUser, kCredential),
            QStringLiteral("--realm=quenli.test"), QStringLiteral("--allow-loopback-peers"),
            QStringLiteral("--no-multicast-peers"), QStringLiteral("--no-dtls"), QStringLiteral("--no-cli"),
            QStringLiteral("--relay-threads=1"), QStringLiteral("--userdb=%1/db").arg(state),
            QStringLiteral("--pidfile=%1/pid").arg(state), QStringLiteral("--no-stdout-log"),
            QStringLiteral("--simple-log") });
    QVERIFY2(m_relay.waitForStarted(), "coturn's turnserver is not installed: run scripts/setup");
    QTRY_VERIFY_WITH_TIMEOUT(
        [] {
            QTcpSocket probe;
            probe.connectToHost(QString::fromLatin1(kRelayAddress), kRelayPort);
            return probe.waitForConnected(200);
        }(),
        10000);
    m_alice = std::make_unique<VoiceAccount>(QStringLiteral("relayalice"));
    m_bob = std::make_unique<VoiceAccount>(QStringLiteral("relaybob"));
}

void TestRelayedRoom::cleanup()
{
    run(QStringLiteral("nft"),
        { QStringLiteral("delete"), QStringLiteral("table"), QStringLiteral("inet"), QStringLiteral("quenli_relay") });
}

void TestRelayedRoom::cleanupTestCase()
{
    m_relay.terminate();
    if (!m_relay.waitForFinished(5000))
        m_relay.kill();
    m_relay.waitForFinished(5000);
}

void TestRelayedRoom::mediaFlowsThroughTheRelay_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("blocked");
    QTest::addColumn<int>("tcpPort");
    const QString relay = QLatin1String(kRelayAddress);
    const QString direct = QStringLiteral("ip saddr %1 ip daddr 127.0.0.2").arg(QLatin1String(kClientAddress));
    const QString back = QStringLiteral("ip saddr 127.0.0.2 ip daddr %1").arg(QLatin1String(kClientAddress));
    const QString allUdp = QStringLiteral("ip saddr %1|ip daddr %1").arg(QLatin1String(kClientAddress));
    QTest::newRow("TURN over UDP, UDP to the media server blocked")
        << QStringLiteral("turn:%1:%2?transport=udp").arg(relay).arg(kRelayPort) << direct + u'|' + back << 0;
    QTest::newRow("TURN over TCP, all of the clients' UDP blocked")
        << QStringLiteral("turn:%1:%2?transport=tcp").arg(relay).arg(kRelayPort) << allUdp << int(kRelayPort);
    QTest::newRow("TURN over TLS, all of the clients' UDP blocked")
        << QStringLiteral("turns:%1:%2?transport=tcp").arg(relay).arg(kRelayTlsPort) << allUdp << int(kRelayTlsPort);
}

void TestRelayedRoom::mediaFlowsThroughTheRelay()
{
    QFETCH(QString, url);
    QFETCH(QString, blocked);
    QFETCH(int, tcpPort);
    QVERIFY(block(blocked, tcpPort));

    MediaDouble::Options options { QString::fromLatin1(qgetenv("QUENLI_LIVEKIT_API_SECRET")) };
    options.iceServers = iceServers(url);
    MediaDouble server(options);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    const QString room = createVoiceServer(*m_alice, { m_bob.get() }).lounge;
    RoomClient alice(440, QString::fromLatin1(kClientAddress), m_certificate);
    RoomClient bob(660, QString::fromLatin1(kClientAddress), m_certificate);
    for (const auto &[client, account] : { std::pair { &alice, m_alice.get() }, std::pair { &bob, m_bob.get() } }) {
        const QString error = client->join(server.url(), roomToken(*account, room));
        QVERIFY2(error.isEmpty(), qPrintable(error + server.log()));
    }

    QTRY_VERIFY_WITH_TIMEOUT(bob.meter.reading().isTone(440), kRelayedHearMs);
    QTRY_VERIFY_WITH_TIMEOUT(alice.meter.reading().isTone(660), kRelayedHearMs);
    // The direct path was tried and refused; the media came from the relay.
    QVERIFY(counted("direct") > 0);
    QVERIFY2(counted("relayed") > 200, qPrintable(QString::number(counted("relayed"))));
    // Over TCP and TLS, on the relay's port for each (a TLS session that
    // failed its handshake or its certificate check would carry nothing).
    if (tcpPort != 0)
        QVERIFY(counted("turn_tcp") > 100);
}

void TestRelayedRoom::untrustedTlsRelayIsNotUsed()
{
    // Only the relay over TLS is left, and its certificate is not trusted.
    QVERIFY(block(QStringLiteral("ip saddr %1|ip daddr %1").arg(QLatin1String(kClientAddress)), kRelayTlsPort));
    MediaDouble::Options options { QString::fromLatin1(qgetenv("QUENLI_LIVEKIT_API_SECRET")) };
    options.iceServers = iceServers(QStringLiteral("turns:%1:%2").arg(QLatin1String(kRelayAddress)).arg(kRelayTlsPort));
    MediaDouble server(options);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    const QString room = createVoiceServer(*m_alice, {}).lounge;
    RoomClient alice(440, QString::fromLatin1(kClientAddress));
    const QString error = alice.join(server.url(), roomToken(*m_alice, room));
    QVERIFY2(error.contains(QStringLiteral("ICE or DTLS")), qPrintable(error));
    QCOMPARE(counted("relayed"), 0);
}
