/*
 * Puts two clients in a room, Alice playing 440 Hz and Bob 660 Hz, and judges joining, muting,
 * volume, device switches and reconnects mostly by the tone that the other's meter hears. The
 * double, the proxy and the accounts last for the whole run, while init() makes a new room and new
 * clients for each test and cleanup() ends them. Most tests start with joinBoth(), which goes
 * through the TCP proxy so that the sockets can be cut; the token test joins Alice to the double
 * directly.
 */
#include "tst_gst_room.h"

#include "media/media_room.h"
#include "media/track.h"
#include "media_double/media_double.h"
#include "room_client.h"
#include "support/backend_main.h"
#include "support/coro_test.h"
#include "support/tcp_proxy.h"
#include "support/voice_accounts.h"

#include <QSignalSpy>
#include <QTest>

using namespace quenli;
using namespace quenli::testing;

namespace {

// An upper limit, not a delay: the waits end as soon as their condition holds.
constexpr int kHearMs = 20000;
// The two tones differ, so a client that heard itself would be noticed.
constexpr double kToneA = 440;
constexpr double kToneB = 660;

QString shownName(const VoiceAccount &account)
{
    return account.shownName;
}

} // namespace

TestGstRoom::TestGstRoom() = default;
TestGstRoom::~TestGstRoom() = default;

void TestGstRoom::initTestCase()
{
    m_double = std::make_unique<MediaDouble>(
        MediaDouble::Options { QString::fromLatin1(qgetenv("QUENLI_LIVEKIT_API_SECRET")) });
    QVERIFY2(m_double->start(), qPrintable(m_double->errorString()));
    // Needs the port of the double, so it comes after start().
    m_proxy = std::make_unique<TcpProxy>(m_double->port());
    QVERIFY(m_proxy->listen());
    m_alice = std::make_unique<VoiceAccount>(QStringLiteral("alice"));
    m_bob = std::make_unique<VoiceAccount>(QStringLiteral("bob"));
}

void TestGstRoom::init()
{
    // A room of its own for each test: no one left over from the last.
    m_room = createVoiceServer(*m_alice, { m_bob.get() }).lounge;
    m_a = std::make_unique<RoomClient>(kToneA);
    m_b = std::make_unique<RoomClient>(kToneB);
}

void TestGstRoom::cleanup()
{
    if (QTest::currentTestFailed())
        qWarning().noquote() << "media double:" << m_double->log();
    // The token test moves the double's clock ahead. It is set back here, which runs after a
    // failed test too, so the next test's tokens are valid.
    m_double->command("clock 0");
    m_a.reset();
    m_b.reset();
}

void TestGstRoom::cleanupTestCase()
{
    // The proxy forwards to the double, so it goes first.
    m_proxy.reset();
    m_double.reset();
}

void TestGstRoom::joinBoth()
{
    // The port is the proxy's, so cut() reaches the connections of both clients.
    const QUrl url(QStringLiteral("ws://127.0.0.1:%1").arg(m_proxy->port()));
    for (const auto &[client, account] :
        { std::pair { m_a.get(), m_alice.get() }, std::pair { m_b.get(), m_bob.get() } }) {
        const QString error = client->join(url, roomToken(*account, m_room));
        QVERIFY2(error.isEmpty(), qPrintable(error + m_double->log()));
    }
    // Once both see each other, the tests can use remote() without a null check.
    QTRY_VERIFY_WITH_TIMEOUT(m_a->remote(m_bob->userId) && m_b->remote(m_alice->userId), kHearMs);
}

void TestGstRoom::joinedClientsSeeAndHearEachOther()
{
    joinBoth();
    struct Seen {
        RoomClient *viewer;
        VoiceAccount *other;
    };
    for (const Seen &seen : { Seen { m_a.get(), m_bob.get() }, Seen { m_b.get(), m_alice.get() } }) {
        media::RemoteParticipant *remote = seen.viewer->remote(seen.other->userId);
        QCOMPARE(remote->name(), shownName(*seen.other));
        QCOMPARE(remote->metadata(), seen.other->avatarPath);
        QVERIFY(!remote->sid().isEmpty());
    }
    QVERIFY(m_a->room->localParticipant()->isMicrophoneEnabled());
    QCOMPARE(m_a->room->localParticipant()->identity(), m_alice->userId);

    // Each hears the other's tone, not its own.
    QTRY_VERIFY_WITH_TIMEOUT(m_b->meter.reading().isTone(kToneA), kHearMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_a->meter.reading().isTone(kToneB), kHearMs);
    QTRY_VERIFY(m_b->audioOf(m_alice->userId) && m_b->audioOf(m_alice->userId)->track());
}

void TestGstRoom::muteSilencesTheTrackAndTheSpeaker()
{
    joinBoth();
    // Sound, speaker list and level must be there first, or the checks for silence below could
    // pass before any audio had started.
    QTRY_VERIFY_WITH_TIMEOUT(m_b->meter.reading().isTone(kToneA), kHearMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_b->speakers.contains(m_alice->userId), kHearMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_a->room->localParticipant()->audioLevel() > 0.01, kHearMs);

    m_a->microphone()->mute();
    // Muting has to show in four places: Bob's meter, the flag on the publication, Bob's speaker
    // list and Alice's own level.
    QTRY_VERIFY_WITH_TIMEOUT(m_b->meter.reading().isSilent(), kHearMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_b->audioOf(m_alice->userId)->isMuted(), kHearMs);
    QTRY_VERIFY_WITH_TIMEOUT(!m_b->speakers.contains(m_alice->userId), kHearMs);
    QTRY_VERIFY(m_a->room->localParticipant()->audioLevel() < 0.01);
    QVERIFY(!m_a->room->localParticipant()->isMicrophoneEnabled());
    // Bob still talks, and Alice still hears him.
    QVERIFY(m_a->speakers.contains(m_bob->userId) || m_a->meter.reading().isTone(kToneB));

    m_a->microphone()->unmute();
    QTRY_VERIFY_WITH_TIMEOUT(m_b->meter.reading().isTone(kToneA), kHearMs);
    QTRY_VERIFY_WITH_TIMEOUT(!m_b->audioOf(m_alice->userId)->isMuted(), kHearMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_b->speakers.contains(m_alice->userId), kHearMs);
}

void TestGstRoom::deafenAndVolumeShapeWhatIsHeard()
{
    joinBoth();
    QTRY_VERIFY_WITH_TIMEOUT(m_b->meter.reading().isTone(kToneA), kHearMs);
    // The level at full volume, against which the halved one is measured below.
    const double full = m_b->meter.reading().rms;
    media::RemoteTrackPublication *alice = m_b->audioOf(m_alice->userId);

    alice->disable();
    QTRY_VERIFY_WITH_TIMEOUT(m_b->meter.reading().isSilent(), kHearMs);
    // A second disable() must not count twice: the one enable() after it has to bring the sound
    // back.
    alice->disable();
    alice->enable();
    QTRY_VERIFY_WITH_TIMEOUT(m_b->meter.reading().isTone(kToneA), kHearMs);

    auto *track = dynamic_cast<media::AudioTrack *>(alice->track());
    QVERIFY(track);
    track->setVolume(0.5);
    // Any ratio between 0.4 and 0.6 passes: with a full level of 0.2, a reading of 0.1 gives
    // exactly 0.5.
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(m_b->meter.reading().rms / full - 0.5) < 0.1, kHearMs);
    QVERIFY(m_b->meter.reading().isTone(kToneA, 0.01));
}

void TestGstRoom::leaveRemovesTheParticipant()
{
    joinBoth();
    // Set up before Alice leaves, so the signal cannot slip by.
    QSignalSpy gone(m_b->room.get(), &media::MediaRoom::participantDisconnected);
    runTask(m_a->room->disconnect());
    // Leaving on purpose gives this one event, with no attempt to reconnect before it.
    QCOMPARE(m_a->events, QStringList { QStringLiteral("disconnected") });
    QVERIFY(m_a->room->localParticipant() == nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(gone.size(), 1, kHearMs);
    QVERIFY(m_b->remote(m_alice->userId) == nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(m_b->meter.reading().isSilent(), kHearMs);
}

void TestGstRoom::droppedSocketResumesWithMedia()
{
    joinBoth();
    QTRY_VERIFY_WITH_TIMEOUT(m_b->meter.reading().isTone(kToneA), kHearMs);
    // Compared after the cut: the same sid means that the session was resumed and not joined anew.
    const QString aliceSid = m_a->room->localParticipant()->sid();

    m_proxy->cut();
    // The cut hits Bob's connection too. The proxy is back at once, so the clients can reach the
    // double again.
    QVERIFY(m_proxy->restore());
    QTRY_VERIFY_WITH_TIMEOUT(m_a->events.contains(QStringLiteral("reconnected")), kHearMs);
    // Only the first two events are compared, so a later one does not matter here.
    QCOMPARE(m_a->events.mid(0, 2), (QStringList { QStringLiteral("reconnecting"), QStringLiteral("reconnected") }));
    QCOMPARE(m_a->room->localParticipant()->sid(), aliceSid);
    QVERIFY(m_b->remote(m_alice->userId));

    // Media keeps flowing, and the resumed session carries a mute again.
    m_a->microphone()->mute();
    // Bob sees the mute only if Alice's signalling works again in the resumed session.
    QTRY_VERIFY_WITH_TIMEOUT(m_b->audioOf(m_alice->userId)->isMuted(), kHearMs);
    m_a->microphone()->unmute();
    QTRY_VERIFY_WITH_TIMEOUT(m_b->meter.reading().isTone(kToneA), kHearMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_a->meter.reading().isTone(kToneB), kHearMs);
}

void TestGstRoom::switchedMicrophoneIsHeard()
{
    joinBoth();
    QTRY_VERIFY_WITH_TIMEOUT(m_b->meter.reading().isTone(kToneA), kHearMs);

    runTask(m_a->room->setAudioInputDevice(QStringLiteral("tone-550")));
    QTRY_VERIFY_WITH_TIMEOUT(m_b->meter.reading().isTone(550), kHearMs);

    // No such device is listed in the client's configuration. The failed switch must throw and
    // leave the current microphone running, so Bob goes on hearing 550 Hz.
    QVERIFY_THROWS_EXCEPTION(std::exception, runTask(m_a->room->setAudioInputDevice(QStringLiteral("unplugged"))));
    QVERIFY(m_b->meter.reading().isTone(550));
}

void TestGstRoom::switchedSpeakerIsHeardEveryTime()
{
    joinBoth();
    QTRY_VERIFY_WITH_TIMEOUT(m_b->meter.reading().isTone(kToneA), kHearMs);

    // Back and forth: each switch plays into the new device at once.
    for (const int device : { 0, 1, 0, 1 }) {
        ToneMeter &meter = m_b->meters[device];
        // On the third pass meters[0] still holds the 440 Hz of the first, so isTone() alone would
        // prove nothing. More than a full window of new samples shows that the reading was made
        // after this switch.
        const qint64 before = meter.reading().samples;
        runTask(m_b->room->setAudioOutputDevice(QStringLiteral("meter-%1").arg(device)));
        QTRY_VERIFY2_WITH_TIMEOUT(meter.reading().samples > before + ToneMeter::kWindow,
            qPrintable(QStringLiteral("meter-%1").arg(device)), kHearMs);
        QTRY_VERIFY2_WITH_TIMEOUT(
            meter.reading().isTone(kToneA), qPrintable(QStringLiteral("meter-%1").arg(device)), kHearMs);
    }
}

void TestGstRoom::resumeAfterTheJoiningTokenExpired_data()
{
    QTest::addColumn<bool>("refreshed");
    QTest::addColumn<QString>("outcome");
    // The rows differ only in whether the double sends a fresh token after its clock has moved.
    QTest::newRow("with a token refreshed since") << true << QStringLiteral("reconnected");
    QTest::newRow("with only the tokens of the join") << false << QStringLiteral("disconnected");
}

void TestGstRoom::resumeAfterTheJoiningTokenExpired()
{
    QFETCH(bool, refreshed);
    QFETCH(QString, outcome);
    // Only Alice joins, and not through the proxy: the double itself drops her connection below.
    const QString error = m_a->join(m_double->url(), roomToken(*m_alice, m_room));
    QVERIFY2(error.isEmpty(), qPrintable(error + m_double->log()));
    // This refresh must be sent before the clock moves, or its token would count from the new time
    // and still be valid.
    QTRY_VERIFY(m_double->log().contains(QStringLiteral("refresh token to ") + m_alice->userId));

    // Seven hours on, the joining token (six hours) and the refresh sent with the join have run out.
    m_double->command("clock 25200");
    if (refreshed)
        m_double->command("refresh");
    // The refresh goes out on the socket before it closes.
    m_double->command("drop " + m_alice->userId.toUtf8());
    QTRY_VERIFY_WITH_TIMEOUT(m_a->events.size() == 2, kHearMs);
    QCOMPARE(m_a->events, (QStringList { QStringLiteral("reconnecting"), outcome }));
    // After a failed resume the local participant is gone, as after leaving; after a good one it
    // is still there.
    QCOMPARE(m_a->room->localParticipant() != nullptr, refreshed);
}
