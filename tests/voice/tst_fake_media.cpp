/*
 * Checks the fake media layer that the other voice tests stand on. Clients with engines on one hub
 * must meet when their tokens name the same room, and see each other's name, metadata, tracks,
 * mute state, speech and frames. Further tests cover operations held back or made to fail through
 * the engine, and reading tokens with and without a signature check. Changes that need the event
 * loop are awaited with `waitUntil`, while speakers and frames are checked at once.
 */
#include "tst_fake_media.h"

#include "core/errors.h"
#include "media/fake/fake_media_engine.h"
#include "media/fake/fake_media_hub.h"
#include "media/fake/fake_media_room.h"
#include "media/fake/fake_video_track.h"
#include "media/fake/room_token.h"
#include "support/coro_test.h"
#include "voice_rig.h"

#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QTest>

using namespace quenli;
using namespace quenli::media;
using namespace quenli::media::fake;
using quenli::testing::mediaToken;
using quenli::testing::runTask;
using quenli::testing::waitUntil;

namespace {

// Returns a room that has finished connecting with its microphone on. The tests rely on that: each
// participant starts with exactly one audio publication. The caller owns the room, and dropping it
// counts as leaving.
std::unique_ptr<MediaRoom> joined(FakeMediaEngine &engine, const QString &identity, const QString &room,
    const QString &name = {}, const QString &metadata = {})
{
    auto media = engine.createRoom({});
    ConnectOptions options;
    options.microphone = true;
    runTask(media->connect(QStringLiteral("wss://media.test"), mediaToken(identity, room, name, metadata), options));
    return media;
}

// Keeps the header and payload of an ordinary token and replaces the signature. The HMAC covers
// the two parts as they are encoded, with the dot between them, and is written as unpadded
// base64url, as the JWT format asks.
QString signedToken(const QByteArray &secret, const QString &identity, const QString &room)
{
    const QList<QByteArray> parts = mediaToken(identity, room).toLatin1().split('.');
    const QByteArray body = parts[0] + '.' + parts[1];
    return QString::fromLatin1(body + '.'
        + QMessageAuthenticationCode::hash(body, secret, QCryptographicHash::Sha256)
              .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

void TestFakeMedia::clientsOnOneHubSeeEachOtherAsTheirTokensSay()
{
    FakeMediaHub hub;
    FakeMediaEngine ann(hub);
    FakeMediaEngine bob(hub);
    auto annRoom = joined(ann, QStringLiteral("u-ann"), QStringLiteral("lounge"), QStringLiteral("Ann"),
        QStringLiteral("avatars/ann.png"));
    int connected = 0;
    int subscribed = 0;
    // Connected after Ann has joined and before Bob does, so both counters see Bob alone.
    QObject::connect(annRoom.get(), &MediaRoom::participantConnected, [&] { ++connected; });
    QObject::connect(annRoom.get(), &MediaRoom::trackSubscribed, [&] { ++subscribed; });
    auto bobRoom = joined(bob, QStringLiteral("u-bob"), QStringLiteral("lounge"), QStringLiteral("Bob"));
    // The participant and the subscription to the track are reported separately, so both are
    // awaited before anything is compared.
    QVERIFY(waitUntil([&] { return annRoom->remoteParticipants().size() == 1 && subscribed == 1; }));
    QCOMPARE(connected, 1);
    const RemoteParticipant *seenByAnn = annRoom->remoteParticipants().first();
    QCOMPARE(seenByAnn->identity(), QStringLiteral("u-bob"));
    QCOMPARE(seenByAnn->name(), QStringLiteral("Bob"));
    QCOMPARE(seenByAnn->remoteAudioPublications().size(), 1);
    QVERIFY(waitUntil([&] { return bobRoom->remoteParticipants().size() == 1; }));
    const RemoteParticipant *seenByBob = bobRoom->remoteParticipants().first();
    QCOMPARE(seenByBob->identity(), QStringLiteral("u-ann"));
    QCOMPARE(seenByBob->metadata(), QStringLiteral("avatars/ann.png"));
    // Bob's view and Ann's own must agree on the session id, so that either side can name the same
    // participant.
    QCOMPARE(seenByBob->sid(), annRoom->localParticipant()->sid());

    // A room of another name is apart; muting and leaving reach the others.
    FakeMediaEngine carol(hub);
    auto carolRoom = joined(carol, QStringLiteral("u-carol"), QStringLiteral("elsewhere"));
    annRoom->localParticipant()->microphonePublication()->mute();
    QVERIFY(waitUntil([&] { return bobRoom->remoteParticipants().first()->audioPublications().first()->isMuted(); }));
    int left = 0;
    QObject::connect(annRoom.get(), &MediaRoom::participantDisconnected, [&] { ++left; });
    // Destroying the room without a disconnect must still tell the others, and just once.
    bobRoom.reset();
    QVERIFY(waitUntil([&] { return left == 1; }));
    QVERIFY(annRoom->remoteParticipants().isEmpty());
    QVERIFY(carolRoom->remoteParticipants().isEmpty());
}

void TestFakeMedia::speakersAndFramesReachTheOtherRoom()
{
    FakeMediaHub hub;
    FakeMediaEngine ann(hub);
    FakeMediaEngine bob(hub);
    auto annRoom = joined(ann, QStringLiteral("u-ann"), QStringLiteral("lounge"));
    auto bobRoom = joined(bob, QStringLiteral("u-bob"), QStringLiteral("lounge"));
    QVERIFY(waitUntil([&] { return !bobRoom->remoteParticipants().isEmpty(); }));

    QList<QList<Participant *>> annSpeakers;
    QList<QList<Participant *>> bobSpeakers;
    QObject::connect(annRoom.get(), &MediaRoom::activeSpeakersChanged,
        [&](const QList<Participant *> &speakers) { annSpeakers.append(speakers); });
    QObject::connect(bobRoom.get(), &MediaRoom::activeSpeakersChanged,
        [&](const QList<Participant *> &speakers) { bobSpeakers.append(speakers); });
    // Delivered within the call: the sizes are compared right after it, without running the event
    // loop. Ann's own room is told too.
    hub.setSpeaking({ QStringLiteral("u-ann") });
    QCOMPARE(annSpeakers.size(), 1);
    QCOMPARE(bobSpeakers.size(), 1);
    const QList<Participant *> heard = bobSpeakers.first();
    QCOMPARE(heard.size(), 1);
    QCOMPARE(heard.first()->identity(), QStringLiteral("u-ann"));

    runTask(annRoom->localParticipant()->setCameraEnabled(true));
    QVERIFY(waitUntil([&] { return bobRoom->remoteParticipants().first()->videoPublications().size() == 1; }));
    // This is the track as Bob receives it, a different object from the camera track that Ann
    // draws on below.
    auto *copy = bobRoom->remoteParticipants().first()->videoPublications().first()->track();
    QList<QImage> frames;
    QObject::connect(
        qobject_cast<VideoTrack *>(copy), &VideoTrack::frameReady, [&](const QImage &frame) { frames.append(frame); });
    auto *camera = qobject_cast<FakeVideoTrack *>(annRoom->localParticipant()->videoPublications().first()->track());
    QVERIFY(camera);
    camera->showColour(Qt::red);
    QCOMPARE(frames.size(), 1);
    // Any one pixel will do, since the frame has a single colour.
    QCOMPARE(frames.first().pixelColor(3, 3), QColor(Qt::red));
}

void TestFakeMedia::heldOperationsWaitAndFailuresThrow()
{
    FakeMediaHub hub;
    FakeMediaEngine engine(hub);
    auto room = joined(engine, QStringLiteral("u-ann"), QStringLiteral("lounge"));
    // From here a disconnect starts but does not finish until it is released under the same name.
    engine.hold(QStringLiteral("disconnect"));
    bool finished = false;
    // The pointers are parameters, not captures, so they are copied into the coroutine and don't
    // depend on the lambda object.
    auto watch = [](MediaRoom *r, bool *done) -> QCoro::Task<> {
        co_await r->disconnect();
        *done = true;
    };
    core::ErrorZone zone;
    core::detach(zone, watch(room.get(), &finished));
    // Lets pending events run, so that a disconnect that ignored the hold would have finished and
    // set the flag.
    quenli::testing::VoiceRig::settle();
    QVERIFY(!finished);
    engine.release(QStringLiteral("disconnect"));
    QVERIFY(waitUntil([&] { return finished; }));

    engine.fail(QStringLiteral("connect"), QStringLiteral("no route"));
    auto refused = engine.createRoom({});
    QVERIFY_THROWS_EXCEPTION(core::PlainError,
        runTask(refused->connect(QStringLiteral("wss://m"), mediaToken(QStringLiteral("x"), QStringLiteral("y")), {})));
    // Refused attempts are recorded too: one entry is from `joined`, the other from the connect
    // that threw.
    QCOMPARE(engine.operations(QStringLiteral("room.connect")).size(), 2);
}

void TestFakeMedia::signedHubChecksTheTokenSignature_data()
{
    QTest::addColumn<QByteArray>("signedWith");
    QTest::addColumn<bool>("admitted");
    QTest::newRow("its secret") << QByteArray("hub secret") << true;
    QTest::newRow("another secret") << QByteArray("another") << false;
}

void TestFakeMedia::signedHubChecksTheTokenSignature()
{
    QFETCH(QByteArray, signedWith);
    QFETCH(bool, admitted);
    const QString token = signedToken(signedWith, QStringLiteral("u-ann"), QStringLiteral("lounge"));
    QCOMPARE(RoomToken::read(token, "hub secret").has_value(), admitted);
    // Without a secret the signature is not checked, so both rows are read. Text that is no token
    // gives nothing in either case.
    QVERIFY(RoomToken::read(token).has_value());
    QVERIFY(!RoomToken::read(QStringLiteral("not a token")));
}
