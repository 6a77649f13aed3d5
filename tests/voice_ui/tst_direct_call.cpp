/*
 * Tests a direct call at three levels: directCallFor turning a room and its ringing state into
 * tiles, the plain functions for duration, geometry and focus, and DirectCallView showing a model.
 * The first level joins two voice rigs through one fake hub. The view test needs no room, since
 * its model and inputs come from lambdas; it edits the model and calls refresh() to have it read
 * again. Tiles are told apart by keys such as "local:camera", and their order decides which index
 * has the focus.
 */
#include "tst_direct_call.h"

#include "../voice/voice_rig.h"
#include "media/remote_participant.h"
#include "support/coro_test.h"
#include "support/themed.h"
#include "support/window_input.h"
#include "texts.h"
#include "ui/kit/text_styles.h"
#include "ui/voice/direct_call_view.h"
#include "ui/voice/ringing_tile.h"

#include <QTest>

using namespace quenli;
using namespace quenli::ui::voice;
using media::fake::FakeMediaHub;
using providers::VoiceConnectionState;
using testing::keys;

namespace {

// Contains the ids of both rigs, "u-ann" and "u-bob", who have to join the same room to meet.
const QString kRoom = QStringLiteral("dm-u-ann-u-bob");

QStringList keysOf(const DirectCallModel &model)
{
    QStringList keys;
    for (const CallTile &tile : model.tiles)
        keys.append(tile.key);
    return keys;
}

// The mode is Camera whatever the key, even for "local:screen", so use this only where a test
// checks keys, focus or sizes.
CallTile videoTile(const char *key)
{
    return { QString::fromUtf8(key), { nullptr, TileMode::Camera, false, false } };
}

} // namespace

void TestDirectCall::tilesFollowTheRoomAndTheRinging()
{
    FakeMediaHub hub;
    testing::VoiceRig ann(hub, QStringLiteral("u-ann"));
    ann.joinRoom(kRoom);
    DirectCallInputs in;
    in.room = ann.service->room();
    in.state = VoiceConnectionState::Connected;
    // Not cached: a name of its own and no picture.
    DirectCallModel model = directCallFor(in);
    QCOMPARE(model.friendName, QStringLiteral("Unknown"));
    QCOMPARE(model.friendAvatarPath, std::nullopt);
    QCOMPARE(keysOf(model), keys({ "local:camera" }));
    // Ring is offered while Ann is alone and nothing rings. The next two steps each take away one
    // of these conditions, and either is enough to withdraw it.
    QVERIFY(model.showRing);

    in.ringing = true;
    model = directCallFor(in);
    QCOMPARE(keysOf(model), keys({ "local:camera", "remote:ringing" }));
    QVERIFY(!model.showRing);

    testing::VoiceRig bob(hub, QStringLiteral("u-bob"));
    bob.joinRoom(kRoom);
    // Bob's arrival reaches Ann's room with a delay, so the model may be built only after her side
    // lists him.
    QVERIFY(testing::waitUntil([&] { return ann.service->room()->remoteParticipants().size() == 1; }));
    in.ringing = false;
    // Bob alone talks and Ann alone is deafened, so a flag put on the wrong tile would show below.
    in.talking = { { QStringLiteral("u-bob"), true } };
    in.ownDeafened = true;
    model = directCallFor(in);
    QCOMPARE(keysOf(model), keys({ "local:camera", "remote:camera" }));
    QVERIFY(!model.showRing);
    QCOMPARE(model.tiles.at(0).video.deafened, true);
    QCOMPARE(model.tiles.at(1).video.talking, true);
    QCOMPARE(model.tiles.at(1).video.deafened, false);
    QCOMPARE(focusedIndexFor(std::nullopt, model.tiles), 1);

    // A screen comes before its owner's camera.
    testing::runTask(ann.service->toggleScreenShare({}));
    QVERIFY(sharesScreen(*ann.service->room()->localParticipant()));
    // The inputs still point at the same room, so building the model again is enough to pick up
    // the new share.
    QCOMPARE(keysOf(directCallFor(in)), keys({ "local:screen", "local:camera", "remote:camera" }));
    testing::runTask(bob.service->toggleScreenShare({}));
    // Ann's own share is there when her task ends, but Bob's has to come through the hub first,
    // hence the wait.
    QVERIFY(testing::waitUntil([&] { return sharesScreen(*ann.service->room()->remoteParticipants().first()); }));
    model = directCallFor(in);
    QCOMPARE(keysOf(model), keys({ "local:screen", "local:camera", "remote:screen", "remote:camera" }));
    QCOMPARE(model.tiles.at(2).video.mode, TileMode::ScreenShare);
    // Bob is still in the talking map, yet his screen tile stays quiet: talking is shown on the
    // camera tile.
    QCOMPARE(model.tiles.at(2).video.talking, false);
}

void TestDirectCall::durationsReadMinutesThenHours_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("start") << 0 << QStringLiteral("00:00");
    QTest::newRow("seconds") << 7 << QStringLiteral("00:07");
    QTest::newRow("minutes") << 750 << QStringLiteral("12:30");
    QTest::newRow("last before the hour") << 3599 << QStringLiteral("59:59");
    QTest::newRow("the hour") << 3600 << QStringLiteral("1:00:00");
    // 3723 is 3600 + 2 * 60 + 3. Hours take no leading zero, while minutes and seconds keep two
    // digits.
    QTest::newRow("hours") << 3723 << QStringLiteral("1:02:03");
    QTest::newRow("many hours") << 36000 + 59 << QStringLiteral("10:00:59");
}

void TestDirectCall::durationsReadMinutesThenHours()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(formatCallDuration(std::chrono::seconds(seconds)), text);
}

void TestDirectCall::oneTileStandsAloneAndSeveralStackUnderAStrip()
{
    // Alone: 16:9 within 784 x 504, centred.
    FocusGeometry one = focusGeometry(QSizeF(800, 600), 1);
    // The width is the limit: 784 * 9 / 16 = 441 fits into 504, and (600 - 441) / 2 leaves 79.5
    // above.
    QCOMPARE(one.focused, QRectF(8, 79.5, 784, 441));
    QVERIFY(one.thumbnails.isEmpty());

    // Two: the strip's thumbnail above the large tile, 6 apart, the column centred.
    FocusGeometry two = focusGeometry(QSizeF(800, 600), 2);
    QCOMPARE(two.thumbnails.size(), 1);
    QCOMPARE(two.thumbnails.first(), QRectF(400 - 170.66666666666666 / 2, 48, 170.66666666666666, 96));
    // Here the height is the limit: 504 - 96 - 6 = 402 remain below the strip, and the tile starts
    // at 48 + 96 + 6 = 150.
    QCOMPARE(two.focused, QRectF(400 - 402 * 16.0 / 9 / 2, 150, 402 * 16.0 / 9, 402));

    // Narrow: the thumbnails wrap two to a row, the last row centred.
    FocusGeometry six = focusGeometry(QSizeF(500, 900), 6);
    QCOMPARE(six.thumbnails.size(), 5);
    // Three thumbnails of 170.67 would take 512 even without gaps, more than the 484 available, so
    // five of them form rows of 2, 2 and 1.
    QCOMPARE(six.thumbnails.at(0).top(), six.thumbnails.at(1).top());
    QCOMPARE(six.thumbnails.at(2).top(), six.thumbnails.at(0).top() + 96 + 6);
    QCOMPARE(six.thumbnails.at(4).center().x(), 250.0);
    QCOMPARE(six.focused.top(), six.thumbnails.at(4).bottom() + 6);
    // The three rows take 3 * 96 + 2 * 6 = 300, which leaves enough height for the large tile to
    // use the full 500 - 2 * 8.
    QCOMPARE(six.focused.width(), 484.0);
}

void TestDirectCall::focusFallsBackToTheFirstRemoteTile()
{
    const QList<CallTile> tiles { videoTile("local:screen"), videoTile("local:camera"), videoTile("remote:camera") };
    QCOMPARE(focusedIndexFor(std::nullopt, tiles), 2);
    QCOMPARE(focusedIndexFor(0, tiles), 0);
    // Index 3 is past the end of three tiles, so it counts as no choice and the remote tile at 2
    // is taken.
    QCOMPARE(focusedIndexFor(3, tiles), 2);
    // With no remote tile to fall back to, the first tile is used.
    QCOMPARE(focusedIndexFor(std::nullopt, { videoTile("local:camera") }), 0);
}

void TestDirectCall::viewOffersRingUntilRungAndFocusesATappedThumbnail()
{
    testing::Themed themed;
    DirectCallModel model;
    model.friendName = QStringLiteral("Bob");
    model.state = VoiceConnectionState::Connected;
    QStringList log;
    CallControlActions actions;
    actions.ring = [&log] { log.append(QStringLiteral("ring")); };
    actions.disconnect = [&log] { log.append(QStringLiteral("disconnect")); };
    // Captures the model by reference, so later edits reach the view at its next refresh(). The
    // model is declared before the view and so outlives it.
    DirectCallViewDeps deps { themed.theme, nullptr, [&model] { return model; },
        [] {
            VoiceControlInputs in;
            in.state = VoiceConnectionState::Connected;
            return in;
        },
        actions, {} };
    DirectCallView view(std::move(deps), QStringLiteral("u-bob"));
    view.resize(900, 700);
    testing::WindowInput input(&view);
    // There are no tiles yet, so the label shows although the state is already Connected.
    QCOMPARE(view.findChild<ui::kit::TextLabel *>(QStringLiteral("directCall.connecting"))->isVisible(), true);
    QCOMPARE(view.findChild<ui::kit::TextLabel *>(QStringLiteral("directCall.title"))->text(),
        QStringLiteral("Call with Bob"));

    // Alone in the room: one tile and the Ring button.
    model.tiles = { videoTile("local:camera") };
    model.showRing = true;
    view.refresh();
    QCOMPARE(view.tileKeys(), keys({ "local:camera" }));
    QVERIFY(!view.findChild<QWidget *>(QStringLiteral("directCall.connecting"))->isVisible());
    // This pointer is used again after the next refresh, so the bar has to hide the button and not
    // delete it.
    auto *ring = view.bar()->findChild<QAbstractButton *>(QStringLiteral("callControls.ring"));
    QVERIFY(ring->isVisible());
    input.click(ring);
    QCOMPARE(log, keys({ "ring" }));

    // Ringing: the friend's ringing tile is the large one and Ring goes.
    model.tiles = { videoTile("local:camera"), { QStringLiteral("remote:ringing"), {} } };
    model.showRing = false;
    view.refresh();
    QVERIFY(!ring->isVisible());
    auto *ringing = qobject_cast<RingingTile *>(view.tile(QStringLiteral("remote:ringing")));
    QVERIFY(ringing);
    // The ringing tile in the model carries no name, so it has to come from friendName.
    QCOMPARE(ringing->name(), QStringLiteral("Bob"));
    QCOMPARE(view.focusedIndex(), 1);

    // Joined: the friend's camera takes the ringing tile's place; a tap on the own thumbnail focuses it.
    model.tiles = { videoTile("local:camera"), videoTile("remote:camera") };
    view.refresh();
    QVERIFY(!view.tile(QStringLiteral("remote:ringing")));
    QCOMPARE(view.focusedIndex(), 1);
    // Both widgets are used again after further refreshes: a tile whose key remains must keep its
    // widget.
    QWidget *local = view.tile(QStringLiteral("local:camera"));
    QWidget *remote = view.tile(QStringLiteral("remote:camera"));
    QVERIFY(remote->width() > local->width());
    // The index it fell back to is kept: a share coming in front moves the
    // large tile to what is now at that place, and going away moves it back.
    model.tiles.prepend(videoTile("local:screen"));
    view.refresh();
    // Index 1 is now "local:camera", as the remote camera has moved to 2.
    QCOMPARE(view.focusedIndex(), 1);
    model.tiles.removeFirst();
    view.refresh();
    QCOMPARE(view.focusedIndex(), 1);
    input.click(local);
    QCOMPARE(view.focusedIndex(), 0);
    QVERIFY(local->width() > remote->width());
    // The chosen index stays on its place when a tile comes in front.
    model.tiles.prepend(videoTile("local:screen"));
    view.refresh();
    QCOMPARE(view.focusedIndex(), 0);
    QVERIFY(view.tile(QStringLiteral("local:screen"))->width() > local->width());

    input.click(view.bar()->findChild<QAbstractButton *>(QStringLiteral("callControls.disconnect")));
    QCOMPARE(log, keys({ "ring", "disconnect" }));
}

void TestDirectCall::theElapsedTimeCountsFromTheViewsOpening()
{
    testing::Themed themed;
    // The model and inputs callbacks are left empty, so counting the time must not depend on them.
    DirectCallViewDeps deps { themed.theme, nullptr, {}, {}, {}, {} };
    DirectCallView view(std::move(deps), QStringLiteral("u-bob"));
    QCOMPARE(view.elapsedText(), QStringLiteral("00:00"));
    // Each tick() adds one second, so 3599 calls reach the last moment before the format changes
    // without waiting for an hour.
    for (int i = 0; i < 3599; ++i)
        view.tick();
    QCOMPARE(view.elapsedText(), QStringLiteral("59:59"));
    view.tick();
    QCOMPARE(view.elapsedText(), QStringLiteral("1:00:00"));
}
