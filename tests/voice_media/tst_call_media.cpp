/*
 * Runs calls between two clients through a media server double and checks what their users would
 * notice: video tiles, the other side's tone and the connection state. The double and the two
 * accounts are made once for the class, while each test creates its own server and clients, so no
 * call carries over to the next. Alice sends 440 Hz and Bob 660 Hz, so a meter that reads the
 * other's tone shows that audio got across. The tests that cut the media path run nft and need the
 * rights to change its rules.
 */
#include "tst_call_media.h"

#include "call_client.h"
#include "media/media_room.h"
#include "media/remote_participant.h"
#include "media_double/media_double.h"
#include "support/coro_test.h"
#include "support/themed.h"
#include "ui/voice/colour_correction.h"
#include "ui/voice/voice_channel_model.h"
#include "ui/voice/voice_channel_view.h"
#include "ui/voice/voice_grid_layout.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

using namespace quenli;
using namespace quenli::testing;
using namespace quenli::ui::voice;

namespace {

// The limit in milliseconds for waits that depend on media getting through.
constexpr int kMediaMs = 20000;

// Takes a fresh snapshot on each call; inputs not set here keep their defaults.
VoiceChannelInputs inputsOf(CallClient &client)
{
    VoiceChannelInputs in;
    in.room = client.service().room();
    in.state = client.service().connectionState();
    in.talking = client.service().talking();
    in.ownDeafened = client.service().isDeafened();
    return in;
}

/// Whether `viewer` receives a live video of `mode` from `identity`.
bool sees(CallClient &viewer, const QString &identity, TileMode mode)
{
    // There is no room outside a call, which counts as seeing nothing.
    media::MediaRoom *room = viewer.service().room();
    if (!room)
        return false;
    for (media::RemoteParticipant *remote : room->remoteParticipants()) {
        if (remote->identity() == identity)
            return liveVideoTrack(*remote, mode) != nullptr;
    }
    return false;
}

/// Drops every UDP packet in the namespace (the media; the signalling is
/// TCP) until the guard goes.
class MediaPathCut {
public:
    MediaPathCut()
    {
        // A rule needs its chain and a chain its table, hence this order; && stops at the first
        // command that fails, and ok() then tells. The inet family covers IPv4 and IPv6, and with
        // no policy given the chain lets through what the rule does not drop.
        m_ok = nft({ "add", "table", "inet", "quenli_cut" })
            && nft({ "add", "chain", "inet", "quenli_cut", "out", "{ type filter hook output priority 0 ; }" })
            && nft({ "add", "rule", "inet", "quenli_cut", "out", "meta", "l4proto", "udp", "drop" });
    }
    ~MediaPathCut() { restore(); }
    bool ok() const { return m_ok; }
    // Deleting the table takes its chain and rule along. Clearing m_ok turns a second call into a
    // no-op, so a test can restore early and the destructor still run.
    void restore()
    {
        if (m_ok)
            nft({ "delete", "table", "inet", "quenli_cut" });
        m_ok = false;
    }

private:
    static bool nft(std::initializer_list<const char *> arguments)
    {
        QStringList list;
        for (const char *argument : arguments)
            list.append(QString::fromLatin1(argument));
        // No shell is involved, so the braces and the semicolon of the chain reach nft as they
        // are. A program that cannot be started gives a negative result and so counts as a failure
        // too.
        return QProcess::execute(QStringLiteral("nft"), list) == 0;
    }
    bool m_ok = false;
};

using providers::VoiceConnectionState;

} // namespace

// Defined here, where MediaDouble is a complete type, as its unique_ptr needs in order to delete
// it.
TestCallMedia::TestCallMedia() = default;
TestCallMedia::~TestCallMedia() = default;

void TestCallMedia::initTestCase()
{
    m_double = std::make_unique<MediaDouble>(
        MediaDouble::Options { QString::fromLatin1(qgetenv("QUENLI_LIVEKIT_API_SECRET")) });
    // If initTestCase fails, Qt Test runs none of the test functions, so no call is tried without
    // the double.
    QVERIFY2(m_double->start(), qPrintable(m_double->errorString()));
    m_alice = std::make_unique<VoiceAccount>(QStringLiteral("alice"));
    m_bob = std::make_unique<VoiceAccount>(QStringLiteral("bob"));
}

void TestCallMedia::cleanup()
{
    // Qt Test calls this after each test function, so the log is printed only for those that
    // failed.
    if (QTest::currentTestFailed())
        qWarning().noquote() << "media double:" << m_double->log();
}

void TestCallMedia::cleanupTestCase()
{
    m_double.reset();
}

void TestCallMedia::tilesSurviveTheMediaPathRepeated()
{
    // The path of a call that crashed a client: mute, deafen, camera on, a
    // 720p share, share off, camera off, then the view narrowed and widened
    // as the member list comes and goes; the other side's camera streams
    // meanwhile. Tiles come and go while frames, paints and their own events
    // are on the way to them.
    const QString channel = createVoiceServer(*m_alice, { m_bob.get() }).lounge;
    CallClient alice(*m_alice, m_double->url(), 440, QStringLiteral("red"));
    CallClient bob(*m_bob, m_double->url(), 660, QStringLiteral("blue"));
    alice.join(channel);
    bob.join(channel);
    QVERIFY2(waitUntil([&] { return alice.service().room()->remoteParticipants().size() == 1; }, kMediaMs),
        qPrintable(m_double->log()));
    runTask(bob.service().toggleCamera());
    QVERIFY2(
        waitUntil([&] { return sees(alice, m_bob->userId, TileMode::Camera); }, kMediaMs), qPrintable(m_double->log()));

    Themed themed;
    VoiceChannelViewDeps deps { .tiles = { themed.theme, nullptr, videoSaturation(false) } };
    // The view asks this for its content and holds Alice by reference. It is declared after her
    // and therefore destroyed before her.
    deps.model = [&alice] { return voiceChannelFor(inputsOf(alice)); };
    VoiceChannelView view(std::move(deps));
    view.resize(1000, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Refreshes on every try, so that the view takes up the present state of the call before its
    // tiles are counted.
    const auto shows = [&](int tiles) {
        return waitUntil(
            [&] {
                view.refresh();
                return view.shownKeys().size() == tiles;
            },
            kMediaMs);
    };

    // An unset, non-numeric, zero or negative value gives the two rounds; a higher one makes a
    // longer run.
    const int rounds = qEnvironmentVariableIntValue("QUENLI_TILE_ROUNDS") > 0
        ? qEnvironmentVariableIntValue("QUENLI_TILE_ROUNDS")
        : 2;
    for (int round = 0; round < rounds; ++round) {
        // The toggles are undone at the end of the round, so each round starts from the same
        // state.
        alice.service().toggleMute();
        alice.service().toggleDeafen();
        runTask(alice.service().toggleCamera());
        QVERIFY(alice.service().isCameraOn());
        QVERIFY2(waitUntil([&] { return sees(bob, m_alice->userId, TileMode::Camera); }, kMediaMs),
            qPrintable(QStringLiteral("round %1").arg(round)));
        runTask(alice.service().toggleScreenShare({ QStringLiteral("screen:0"), 30, 720 }));
        QVERIFY(alice.service().isScreenSharing());
        // One tile for each of the two participants and one for the share. Without the share two
        // remain, as Alice keeps hers with the camera off.
        QVERIFY(shows(3));
        QVERIFY(waitUntil([&] { return sees(bob, m_alice->userId, TileMode::ScreenShare); }, kMediaMs));
        // The share's tile goes by the user id with ":screen" added, and the three tiles must be
        // there before it is looked up. hasFrame asks for more than the tile: a picture has to
        // have arrived.
        QVERIFY(waitUntil(
            [&] { return view.grid()->tile(m_alice->userId + QStringLiteral(":screen"))->hasFrame(); }, kMediaMs));
        runTask(alice.service().toggleScreenShare({}));
        QVERIFY(!alice.service().isScreenSharing());
        runTask(alice.service().toggleCamera());
        QVERIFY(!alice.service().isCameraOn());
        alice.service().toggleDeafen();
        alice.service().toggleMute();
        QVERIFY(shows(2));
        for (int width : { 760, 1000, 760, 1000 }) {
            view.resize(width, 600);
            view.refresh();
            // Lets paints and queued events run at this width before the next change.
            QTest::qWait(50);
        }
        // Bob learns of the end of the share with a delay. If the next round began before that,
        // the old share could satisfy its check.
        QVERIFY(waitUntil([&] { return !sees(bob, m_alice->userId, TileMode::ScreenShare); }, kMediaMs));
    }
    // Errors from work that nobody awaited end up in the zone's list, so it is checked as well.
    QVERIFY(alice.errors.isEmpty());
}

void TestCallMedia::connectedMeansMediaFlows()
{
    // The join reports connected once ICE and DTLS are through, and the
    // other side is heard from then on.
    const QString channel = createVoiceServer(*m_alice, { m_bob.get() }).lounge;
    CallClient alice(*m_alice, m_double->url(), 440, QStringLiteral("red"));
    CallClient bob(*m_bob, m_double->url(), 660, QStringLiteral("blue"));
    alice.join(channel);
    // Checked without a wait, as the state must be right by the time the join ends.
    QCOMPARE(alice.service().connectionState(), VoiceConnectionState::Connected);
    bob.join(channel);
    QCOMPARE(bob.service().connectionState(), VoiceConnectionState::Connected);
    QVERIFY(waitUntil([&] { return alice.meter.reading().isTone(660); }, kMediaMs));
    QVERIFY(waitUntil([&] { return bob.meter.reading().isTone(440); }, kMediaMs));
}

void TestCallMedia::cutMediaPathReconnectsAndRecovers()
{
    const QString channel = createVoiceServer(*m_alice, { m_bob.get() }).lounge;
    CallClient alice(*m_alice, m_double->url(), 440, QStringLiteral("red"));
    CallClient bob(*m_bob, m_double->url(), 660, QStringLiteral("blue"));
    alice.join(channel);
    bob.join(channel);
    // Both directions must work before the cut, so that what follows can be put down to it.
    QVERIFY(waitUntil([&] { return alice.meter.reading().isTone(660) && bob.meter.reading().isTone(440); }, kMediaMs));

    // Media dropped, signalling kept: both show reconnecting within a few seconds.
    MediaPathCut cut;
    // Fails here if the rules could not be set, instead of in a wait for a change that would never
    // come.
    QVERIFY(cut.ok());
    QElapsedTimer noticed;
    noticed.start();
    QVERIFY(waitUntil([&] {
        return alice.service().connectionState() == VoiceConnectionState::Reconnecting
            && bob.service().connectionState() == VoiceConnectionState::Reconnecting;
    }));
    // The wait has a limit of its own, so the timer separately holds the change to under 6000 ms.
    QVERIFY2(noticed.elapsed() < 6000, qPrintable(QString::number(noticed.elapsed())));
    // Reconnecting still counts as being in the channel.
    QVERIFY(alice.service().channelId());

    // The path returns: connected again, each hearing the other.
    cut.restore();
    QVERIFY(waitUntil([&] {
        return alice.service().connectionState() == VoiceConnectionState::Connected
            && bob.service().connectionState() == VoiceConnectionState::Connected;
    }));
    // The state alone would not show that audio flows again; the tones do.
    QVERIFY(waitUntil([&] { return alice.meter.reading().isTone(660) && bob.meter.reading().isTone(440); }, kMediaMs));
    QCOMPARE(alice.service().channelId(), channel);
}

void TestCallMedia::mediaPathThatNeverReturnsEndsTheCall()
{
    const QString channel = createVoiceServer(*m_alice, { m_bob.get() }).lounge;
    CallClient alice(*m_alice, m_double->url(), 440, QStringLiteral("red"));
    CallClient bob(*m_bob, m_double->url(), 660, QStringLiteral("blue"));
    alice.join(channel);
    bob.join(channel);
    QVERIFY(waitUntil([&] { return alice.meter.reading().isTone(660); }, kMediaMs));

    // Not restored by hand here: declared last, it is destroyed first, so the path is back before
    // the clients are torn down.
    MediaPathCut cut;
    QVERIFY(cut.ok());
    // Reconnecting has to be seen before the end, which shows that the call was given up and not
    // dropped at once. The engine is set to 8000 ms for recovery, which fits into the 20000 ms
    // allowed below.
    QVERIFY(waitUntil([&] { return alice.service().connectionState() == VoiceConnectionState::Reconnecting; }));
    // Given up: the room is left as the server's end of it would be, with
    // nothing left claiming a connection.
    QVERIFY(waitUntil([&] { return !alice.service().channelId(); }, kMediaMs));
    // Once the channel is cleared the rest must already agree with it, so none of these checks
    // waits.
    QCOMPARE(alice.service().connectionState(), VoiceConnectionState::Disconnected);
    QVERIFY(!alice.service().isConnected());
    QVERIFY(!alice.service().room());
    QVERIFY(alice.sounds.played.contains(QStringLiteral("leave")));
}
