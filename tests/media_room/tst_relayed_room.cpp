#include "tst_relayed_room.h"

#include "media_double/media_double.h"
#include "room_client.h"
#include "support/voice_accounts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>

using namespace quenli;
using namespace quenli::testing;

namespace {

constexpr int kRelayedHearMs = 20000;
// The double's candidates stay on 127.0.0.2; the relay and the clients get
// addresses of their own, so that rules can tell the paths apart.
constexpr const char *kRelayAddress = "127.0.0.3";
constexpr const char *kClientAddress = "127.0.0.4";
constexpr quint16 kRelayPort = 3478;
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
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("packets (\\d+)")).match(QString::fromUtf8(process.readAllStandardOutput()));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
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
    const QString state = QDir::tempPath() + QStringLiteral("/quenli-turn-%1").arg(QCoreApplication::applicationPid());
    QVERIFY(QDir().mkpath(state));
    // Long-term credentials, peers on loopback allowed (the double is one), no TLS, no admin shell.
    m_relay.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_relay.start(QStringLiteral("turnserver"),
        { QStringLiteral("--listening-ip=%1").arg(QLatin1String(kRelayAddress)),
            QStringLiteral("--relay-ip=%1").arg(QLatin1String(kRelayAddress)),
            QStringLiteral("--listening-port=%1").arg(kRelayPort), QStringLiteral("--lt-cred-mech"),
            QStringLiteral("--user=%1:%2").arg(kUser, kCredential), QStringLiteral("--realm=quenli.test"),
            QStringLiteral("--allow-loopback-peers"), QStringLiteral("--no-multicast-peers"),
            QStringLiteral("--no-tls"), QStringLiteral("--no-dtls"), QStringLiteral("--no-cli"),
            QStringLiteral("--relay-threads=1"), QStringLiteral("--userdb=%1/db").arg(state),
            QStringLiteral("--pidfile=%1/pid").arg(state), QStringLiteral("--log-file=stdout"),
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
    run(QStringLiteral("nft"), { QStringLiteral("delete"), QStringLiteral("table"), QStringLiteral("inet"),
                                   QStringLiteral("quenli_relay") });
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
    const QString direct = QStringLiteral("ip saddr %1 ip daddr 127.0.0.2").arg(QLatin1String(kClientAddress));
    const QString back = QStringLiteral("ip saddr 127.0.0.2 ip daddr %1").arg(QLatin1String(kClientAddress));
    QTest::newRow("TURN over UDP, UDP to the media server blocked")
        << QStringLiteral("turn:%1:%2?transport=udp").arg(QLatin1String(kRelayAddress)).arg(kRelayPort)
        << direct + u'|' + back;
    QTest::newRow("TURN over TCP, all of the clients' UDP blocked")
        << QStringLiteral("turn:%1:%2?transport=tcp").arg(QLatin1String(kRelayAddress)).arg(kRelayPort)
        << QStringLiteral("ip saddr %1|ip daddr %1").arg(QLatin1String(kClientAddress));
}

void TestRelayedRoom::mediaFlowsThroughTheRelay()
{
    QFETCH(QString, url);
    QFETCH(QString, blocked);
    QString rules = QStringLiteral("table inet quenli_relay {\n"
                                   "  counter direct {}\n  counter relayed {}\n"
                                   "  chain out {\n    type filter hook output priority 0;\n");
    for (const QString &match : blocked.split(u'|'))
        rules += QStringLiteral("    %1 meta l4proto udp counter name direct drop\n").arg(match);
    rules += QStringLiteral("    ip saddr %1 ip daddr 127.0.0.2 meta l4proto udp counter name relayed\n  }\n}\n")
                 .arg(QLatin1String(kRelayAddress));
    QVERIFY(run(QStringLiteral("nft"), { QStringLiteral("-f"), QStringLiteral("-") }, rules.toUtf8()));

    MediaDouble::Options options { QString::fromLatin1(qgetenv("QUENLI_LIVEKIT_API_SECRET")) };
    options.iceServers = iceServers(url);
    MediaDouble server(options);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    const QString room = createVoiceServer(*m_alice, { m_bob.get() }).lounge;
    RoomClient alice(440, QString::fromLatin1(kClientAddress));
    RoomClient bob(660, QString::fromLatin1(kClientAddress));
    for (const auto &[client, account] : { std::pair { &alice, m_alice.get() }, std::pair { &bob, m_bob.get() } }) {
        const QString error = client->join(server.url(), roomToken(*account, room));
        QVERIFY2(error.isEmpty(), qPrintable(error + server.log()));
    }

    QTRY_VERIFY_WITH_TIMEOUT(bob.meter.reading().isTone(440), kRelayedHearMs);
    QTRY_VERIFY_WITH_TIMEOUT(alice.meter.reading().isTone(660), kRelayedHearMs);
    // The direct path was tried and refused; the media came from the relay.
    QVERIFY(counted("direct") > 0);
    QVERIFY2(counted("relayed") > 200, qPrintable(QString::number(counted("relayed"))));
}
