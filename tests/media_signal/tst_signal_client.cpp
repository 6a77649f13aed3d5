#include "tst_signal_client.h"

#include "core/clock.h"
#include "gateway/functions/livekit_grant.h"
#include "gateway/jwt.h"
#include "signal_session.h"
#include "support/coro_test.h"
#include "support/tcp_proxy.h"

#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <QWebSocket>
#include <QWebSocketServer>

using namespace quenli;
using namespace quenli::testing;
using media::gst::SignalClient;

namespace {

QByteArray secret()
{
    return qgetenv("QUENLI_LIVEKIT_API_SECRET");
}

QString text(const std::string &value)
{
    return QString::fromStdString(value);
}

/// A token with the gateway's claims for `room`, changed by `edit`, signed with `key`.
template <class Edit> QString craftedToken(const QString &room, const QByteArray &key, Edit edit)
{
    const gateway::functions::LiveKitGrant grant { room, QStringLiteral("crafted-user"), QStringLiteral("Crafted"),
        QString(),
        { QStringLiteral("microphone"), QStringLiteral("camera"), QStringLiteral("screen_share"),
            QStringLiteral("screen_share_audio") } };
    QJsonObject claims = gateway::functions::liveKitClaims(
        QStringLiteral("devkey"), grant, core::SystemClock().now(), std::chrono::hours(1));
    edit(claims);
    return QString::fromLatin1(gateway::jwt::sign(claims, key));
}

livekit::AddTrackRequest microphone(const char *cid)
{
    livekit::AddTrackRequest request;
    request.set_cid(cid);
    request.set_name("microphone");
    request.set_type(livekit::AUDIO);
    request.set_source(livekit::MICROPHONE);
    return request;
}

} // namespace

void TestSignalClient::initTestCase()
{
    QVERIFY(!secret().isEmpty());
    m_ann = std::make_unique<VoiceAccount>(QStringLiteral("ann"));
    m_bob = std::make_unique<VoiceAccount>(QStringLiteral("bob"));
    m_server = createVoiceServer(*m_ann, { m_bob.get() });
    MediaDouble::Options options { QString::fromLatin1(secret()) };
    // Longer than any wait here: a participant gone without its leave stays.
    options.departureTimeoutSeconds = 600;
    m_double = std::make_unique<MediaDouble>(options);
    QVERIFY2(m_double->start(), qPrintable(m_double->errorString()));
}

void TestSignalClient::cleanupTestCase()
{
    m_double.reset();
}

void TestSignalClient::twoParticipantsSeeEachOtherTracksMutesAndLeave()
{
    SignalSession ann;
    SignalSession bob;
    ann.client.connectTo(m_double->url(), roomToken(*m_ann, m_server.lounge), {});
    QVERIFY(ann.waitJoined());
    // Who the token says, as the gateway filled it.
    const livekit::ParticipantInfo &self = ann.join->participant();
    QCOMPARE(text(self.identity()), m_ann->userId);
    QCOMPARE(text(self.name()), m_ann->shownName);
    QCOMPARE(text(self.metadata()), m_ann->avatarPath);
    QCOMPARE(text(ann.join->room().name()), m_server.lounge);
    QVERIFY(ann.join->other_participants().empty());

    // Requests made before the join are sent once it arrives.
    bob.client.connectTo(m_double->url(), roomToken(*m_bob, m_server.lounge), {});
    bob.client.sendAddTrack(microphone("bob-mic"));
    QVERIFY(bob.waitJoined());
    QCOMPARE(bob.join->other_participants_size(), 1);
    QCOMPARE(text(bob.join->other_participants(0).identity()), m_ann->userId);
    QCOMPARE(text(bob.join->other_participants(0).metadata()), text(self.metadata()));
    QVERIFY(waitUntil([&] { return ann.participant(m_bob->userId).has_value(); }));
    QCOMPARE(text(ann.participant(m_bob->userId)->name()), m_bob->shownName);

    QVERIFY(waitUntil([&] { return !bob.published.isEmpty(); }));
    QCOMPARE(text(bob.published.first().cid()), QStringLiteral("bob-mic"));
    const QString trackSid = text(bob.published.first().track().sid());
    QVERIFY(!trackSid.isEmpty());
    const auto annSeesBobTrack = [&](bool muted) {
        const auto bobInfo = ann.participant(m_bob->userId);
        return bobInfo && bobInfo->tracks_size() == 1 && text(bobInfo->tracks(0).sid()) == trackSid
            && bobInfo->tracks(0).muted() == muted && bobInfo->tracks(0).source() == livekit::MICROPHONE;
    };
    QVERIFY(waitUntil([&] { return annSeesBobTrack(false); }));

    // Mutes reach the other side, both ways.
    bob.client.sendMuteTrack(trackSid, true);
    QVERIFY(waitUntil([&] { return annSeesBobTrack(true); }));
    bob.client.sendMuteTrack(trackSid, false);
    QVERIFY(waitUntil([&] { return annSeesBobTrack(false); }));
    ann.client.sendAddTrack(microphone("ann-mic"));
    QVERIFY(waitUntil([&] { return !ann.published.isEmpty(); }));
    ann.client.sendMuteTrack(text(ann.published.first().track().sid()), true);
    QVERIFY(waitUntil([&] {
        const auto annInfo = bob.participant(m_ann->userId);
        return annInfo && annInfo->tracks_size() == 1 && annInfo->tracks(0).muted();
    }));

    // A leave removes the participant for the others and is no lost connection.
    bob.client.sendLeave();
    QVERIFY(
        waitUntil([&] { return ann.participant(m_bob->userId)->state() == livekit::ParticipantInfo::DISCONNECTED; }));
    QVERIFY(waitUntil([&] { return bob.client.state() == SignalClient::State::Closed; }));
    QVERIFY(bob.losses.isEmpty());
    QVERIFY(bob.failures.isEmpty());
    QVERIFY(ann.losses.isEmpty());
    ann.client.sendLeave();
}

void TestSignalClient::leaveReachesOthersWhenTheClientGoesAtOnce()
{
    SignalSession ann;
    ann.client.connectTo(m_double->url(), roomToken(*m_ann, m_server.stage), {});
    QVERIFY(ann.waitJoined());
    auto bob = std::make_unique<SignalSession>();
    bob->client.connectTo(m_double->url(), roomToken(*m_bob, m_server.stage), {});
    QVERIFY(bob->waitJoined());
    QVERIFY(waitUntil([&] { return ann.participant(m_bob->userId).has_value(); }));
    bob->client.sendLeave();
    bob.reset();
    QVERIFY(
        waitUntil([&] { return ann.participant(m_bob->userId)->state() == livekit::ParticipantInfo::DISCONNECTED; }));
    ann.client.sendLeave();
}

void TestSignalClient::serverLeaveEndsTheSessionWithoutLoss()
{
    // The same identity joining again takes over; the first session is told to leave.
    const QString token = roomToken(*m_ann, m_server.lounge);
    SignalSession first;
    first.client.connectTo(m_double->url(), token, {});
    QVERIFY(first.waitJoined());
    SignalSession second;
    second.client.connectTo(m_double->url(), token, {});
    QVERIFY(second.waitJoined());
    QVERIFY(waitUntil([&] { return !first.leaves.isEmpty(); }));
    QCOMPARE(first.leaves.first().reason(), livekit::DUPLICATE_IDENTITY);
    QVERIFY(waitUntil([&] { return first.client.state() == SignalClient::State::Closed; }));
    QVERIFY(first.losses.isEmpty());
    QVERIFY(first.failures.isEmpty());
    QVERIFY(second.join->participant().sid() != first.join->participant().sid());
    // The room goes on with the new session in it.
    SignalSession bob;
    bob.client.connectTo(m_double->url(), roomToken(*m_bob, m_server.lounge), {});
    QVERIFY(bob.waitJoined());
    QCOMPARE(bob.join->other_participants_size(), 1);
    QCOMPARE(bob.join->other_participants(0).sid(), second.join->participant().sid());
    second.client.sendLeave();
    bob.client.sendLeave();
}

void TestSignalClient::refusedConnections_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("expected");
    const QString refused = QStringLiteral("You may not join this voice channel.");
    QTest::newRow("another secret") << 0 << refused;
    QTest::newRow("expired") << 1 << refused;
    QTest::newRow("no join right") << 2 << refused;
    QTest::newRow("no identity") << 3 << refused;
    QTest::newRow("no token") << 4 << refused;
    QTest::newRow("nobody listening") << 5 << QStringLiteral("Could not reach the voice server.");
}

void TestSignalClient::refusedConnections()
{
    QFETCH(int, kind);
    QFETCH(QString, expected);
    const QString room = m_server.lounge;
    QString token;
    QUrl url = m_double->url();
    switch (kind) {
    case 0:
        token = craftedToken(room, secret() + "x", [](QJsonObject &) {});
        break;
    case 1:
        token = craftedToken(room, secret(), [](QJsonObject &claims) {
            claims.insert(QStringLiteral("exp"), claims.value(QLatin1String("iat")).toInteger() - 10);
        });
        break;
    case 2:
        token = craftedToken(room, secret(), [](QJsonObject &claims) {
            QJsonObject video = claims.value(QLatin1String("video")).toObject();
            video.insert(QStringLiteral("roomJoin"), false);
            claims.insert(QStringLiteral("video"), video);
        });
        break;
    case 3:
        token = craftedToken(room, secret(), [](QJsonObject &claims) { claims.remove(QStringLiteral("sub")); });
        break;
    case 4:
        break;
    case 5: {
        // A port that was free a moment ago.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        url.setPort(probe.serverPort());
        token = roomToken(*m_ann, room);
        break;
    }
    }
    SignalSession session;
    session.client.connectTo(url, token, {});
    QVERIFY(waitUntil([&] { return !session.failures.isEmpty(); }));
    QCOMPARE(session.failures, QStringList { expected });
    QVERIFY(!session.join);
    QCOMPARE(session.client.state(), SignalClient::State::Closed);
    // Only a resume tries again.
    QCOMPARE(session.client.attempts(), 1);
}

void TestSignalClient::pingsKeepTheSessionAndSilenceLosesIt()
{
    // A server that joins with a 1 s ping interval and 2 s timeout, answers
    // the first three pings and then falls silent.
    QWebSocketServer server(QStringLiteral("silent"), QWebSocketServer::NonSecureMode);
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QList<qint64> pings;
    std::unique_ptr<QWebSocket> peer;
    QString requestedPath;
    QObject::connect(&server, &QWebSocketServer::newConnection, &server, [&] {
        peer.reset(server.nextPendingConnection());
        requestedPath = peer->requestUrl().path();
        QObject::connect(peer.get(), &QWebSocket::binaryMessageReceived, peer.get(), [&](const QByteArray &frame) {
            livekit::SignalRequest request;
            QVERIFY(request.ParseFromArray(frame.constData(), int(frame.size())));
            if (request.message_case() != livekit::SignalRequest::kPingReq)
                return;
            pings.append(request.ping_req().timestamp());
            if (pings.size() > 3)
                return;
            livekit::SignalResponse pong;
            pong.mutable_pong_resp()->set_last_ping_timestamp(request.ping_req().timestamp());
            peer->sendBinaryMessage(QByteArray::fromStdString(pong.SerializeAsString()));
        });
        livekit::SignalResponse join;
        join.mutable_join()->mutable_participant()->set_sid("PA_silent");
        join.mutable_join()->set_ping_interval(1);
        join.mutable_join()->set_ping_timeout(2);
        peer->sendBinaryMessage(QByteArray::fromStdString(join.SerializeAsString()));
    });

    SignalSession session;
    session.client.connectTo(
        QUrl(QStringLiteral("ws://127.0.0.1:%1/base/").arg(server.serverPort())), QStringLiteral("t"), {});
    QVERIFY(session.waitJoined());
    QCOMPARE(requestedPath, QStringLiteral("/base/rtc"));
    QVERIFY(waitUntil([&] { return !session.losses.isEmpty(); }, 20000));
    // Answered pings kept it open past one timeout; only the silence ended it.
    QVERIFY2(pings.size() >= 4, qPrintable(QString::number(pings.size())));
    for (qsizetype i = 1; i < pings.size(); ++i)
        QVERIFY(pings[i] > pings[i - 1]);
    QCOMPARE(session.losses.size(), 1);
    QCOMPARE(session.client.state(), SignalClient::State::Closed);
    QVERIFY(session.failures.isEmpty());
}

void TestSignalClient::lateDeadlineReadsTheWaitingPongFirst()
{
    // The server answers every ping at once; right after the first pong the
    // client's loop is busy for longer than the ping timeout, so the pong
    // sits unread while the deadline runs out.
    QWebSocketServer server(QStringLiteral("prompt"), QWebSocketServer::NonSecureMode);
    QVERIFY(server.listen(QHostAddress::LocalHost));
    int pings = 0;
    std::unique_ptr<QWebSocket> peer;
    QObject::connect(&server, &QWebSocketServer::newConnection, &server, [&] {
        peer.reset(server.nextPendingConnection());
        QObject::connect(peer.get(), &QWebSocket::binaryMessageReceived, peer.get(), [&](const QByteArray &frame) {
            livekit::SignalRequest request;
            QVERIFY(request.ParseFromArray(frame.constData(), int(frame.size())));
            if (request.message_case() != livekit::SignalRequest::kPingReq)
                return;
            livekit::SignalResponse pong;
            pong.mutable_pong_resp()->set_last_ping_timestamp(request.ping_req().timestamp());
            peer->sendBinaryMessage(QByteArray::fromStdString(pong.SerializeAsString()));
            peer->flush();
            if (++pings == 1)
                QThread::sleep(2);
        });
        livekit::SignalResponse join;
        join.mutable_join()->mutable_participant()->set_sid("PA_prompt");
        join.mutable_join()->set_ping_interval(1);
        join.mutable_join()->set_ping_timeout(1);
        peer->sendBinaryMessage(QByteArray::fromStdString(join.SerializeAsString()));
    });

    SignalSession session;
    session.client.connectTo(
        QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(server.serverPort())), QStringLiteral("t"), {});
    QVERIFY(session.waitJoined());
    QVERIFY(waitUntil([&] { return pings >= 4 || !session.losses.isEmpty(); }, 20000));
    QVERIFY2(session.losses.isEmpty(), qPrintable(session.losses.value(0)));
    QCOMPARE(session.client.state(), SignalClient::State::Open);
}

void TestSignalClient::droppedSocketResumesTheSameSession()
{
    TcpProxy proxy(m_double->port());
    QVERIFY(proxy.listen());
    QUrl viaProxy = m_double->url();
    viaProxy.setPort(proxy.port());
    const QString annToken = roomToken(*m_ann, m_server.stage);

    SignalSession ann;
    SignalSession bob;
    ann.client.connectTo(viaProxy, annToken, {});
    QVERIFY(ann.waitJoined());
    const std::string annSid = ann.join->participant().sid();
    bob.client.connectTo(m_double->url(), roomToken(*m_bob, m_server.stage), {});
    QVERIFY(bob.waitJoined());

    proxy.cut();
    QVERIFY(waitUntil([&] { return !ann.losses.isEmpty(); }));
    QCOMPARE(ann.client.state(), SignalClient::State::Closed);
    // What happens meanwhile waits for the resume.
    bob.client.sendAddTrack(microphone("bob-mic"));
    QVERIFY(waitUntil([&] { return !bob.published.isEmpty(); }));

    // The server is still out of reach: the resume tries again until it is back.
    ann.client.connectTo(viaProxy, annToken, { true, text(annSid) });
    // Sent before the resume is answered, delivered after it.
    ann.client.sendAddTrack(microphone("ann-mic"));
    QVERIFY(waitUntil([&] { return ann.client.attempts() >= 2; }));
    QVERIFY(ann.failures.isEmpty());
    QVERIFY(proxy.restore());
    QVERIFY(waitUntil([&] { return !ann.reconnects.isEmpty() || !ann.failures.isEmpty(); }));
    QVERIFY(ann.failures.isEmpty());
    QVERIFY(waitUntil([&] {
        const auto bobInfo = ann.participant(m_bob->userId);
        return bobInfo && bobInfo->tracks_size() == 1;
    }));
    QVERIFY(waitUntil([&] {
        const auto annInfo = bob.participant(m_ann->userId);
        return annInfo && annInfo->tracks_size() == 1;
    }));
    // The same participant all along: never gone for the other side.
    QCOMPARE(bob.participant(m_ann->userId)->sid(), annSid);
    for (const livekit::ParticipantInfo &update : bob.updates)
        QVERIFY(update.state() != livekit::ParticipantInfo::DISCONNECTED);
    ann.client.sendLeave();
    bob.client.sendLeave();
}

void TestSignalClient::resumeGivesUpWhenTheServerStaysAway()
{
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    QUrl gone = m_double->url();
    gone.setPort(probe.serverPort());
    probe.close();
    SignalSession session;
    session.client.connectTo(gone, roomToken(*m_ann, m_server.lounge), { true, QStringLiteral("PA_any") });
    QVERIFY(waitUntil([&] { return !session.failures.isEmpty(); }, 30000));
    QCOMPARE(session.failures, QStringList { QStringLiteral("Could not reach the voice server.") });
    QVERIFY(session.client.attempts() > 2);
    QCOMPARE(session.client.state(), SignalClient::State::Closed);
}

void TestSignalClient::resumingAnUnknownSessionFails()
{
    // Refused at once, without trying again.
    SignalSession session;
    session.client.connectTo(m_double->url(), roomToken(*m_ann, m_server.lounge), { true, QStringLiteral("PA_gone") });
    QVERIFY(waitUntil([&] { return !session.failures.isEmpty(); }));
    QCOMPARE(session.failures, QStringList { QStringLiteral("The connection to the voice server was lost.") });
    QVERIFY(session.reconnects.isEmpty());
    QCOMPARE(session.client.attempts(), 1);
}
