/*
 * Checks how participants become tiles, how the grid and the focus layout size, order and pause
 * them, and what a single tile paints. Data runs from participants through buildTileEntries into a
 * VoiceLayoutModel, which a layout takes in setModel and spreads over its tiles. Taps and reorders
 * come back as keys through callbacks, and the test sends a new model when the focus should move.
 * Models hold plain pointers, so participants are declared before the widgets that show them.
 * Pictures are checked by pixel, with a wait where the corrected colour arrives later than its
 * frame.
 */
#include "tst_voice_tiles.h"

#include "media/fake/fake_media_engine.h"
#include "media/fake/fake_media_hub.h"
#include "media/fake/fake_remote_participant.h"
#include "media/fake/fake_remote_publication.h"
#include "media/fake/fake_video_track.h"
#include "stub_participant.h"
#include "support/themed.h"
#include "support/window_input.h"
#include "texts.h"
#include "ui/voice/colour_correction.h"
#include "ui/voice/tile_geometry.h"
#include "ui/voice/voice_focus_layout.h"
#include "ui/voice/voice_grid_layout.h"
#include "ui/voice/voice_tiles.h"

#include <QSignalSpy>
#include <QTest>

using namespace quenli;
using testing::keys;
using testing::s;
using namespace quenli::ui::voice;
using media::TrackSource;
using testing::StubParticipant;

namespace {

// Uses the saturation for videoSaturation(false), 0.85. The Themed object is declared before the
// layouts in each test and so outlives them.
TileDeps deps(testing::Themed &themed)
{
    return { themed.theme, nullptr, videoSaturation(false) };
}

// The participants' order fixes the built order of the tiles, a person's screen before the camera.
// The focused key and the talking and deafened maps keep their defaults until a test sets them.
VoiceLayoutModel layoutOf(const QList<media::Participant *> &participants)
{
    VoiceLayoutModel model;
    model.tiles = buildTileEntries(participants);
    return model;
}

// Writes nothing unless QUENLI_SCREENSHOT_DIR is set, so a usual run leaves no pictures behind.
void saveShot(QWidget &widget, const QString &name)
{
    const QString folder = qEnvironmentVariable("QUENLI_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        widget.grab().save(folder + u'/' + name);
}

} // namespace

void TestVoiceTiles::gridReproducesTheWorkedCases_data()
{
    QTest::addColumn<QSizeF>("area");
    QTest::addColumn<int>("tiles");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QSizeF>("cell");
    // Width gives one bound: two columns in 1280 get (1280 - 16 - 8) / 2 = 628, and 628 * 9 / 16 =
    // 353.25. Height gives the other, and the expected values leave 80 of it free: two rows in 720
    // get (720 - 80 - 16 - 8) / 2 = 308. The tighter bound sizes the cell, and the column count
    // with the largest cell wins.
    QTest::newRow("one") << QSizeF(800, 600) << 1 << 1 << 1 << QSizeF(784, 441);
    QTest::newRow("two side by side") << QSizeF(1280, 720) << 2 << 2 << 1 << QSizeF(628, 353.25);
    QTest::newRow("three in two rows") << QSizeF(1280, 720) << 3 << 2 << 2 << QSizeF(308 * 16.0 / 9, 308);
    QTest::newRow("five") << QSizeF(1280, 720) << 5 << 3 << 2 << QSizeF(416, 234);
    // Three columns allow a width of (1675 - 16 - 16) / 3 = 547.67, just above the 308 * 16 / 9 =
    // 547.56 that two rows allow. Height therefore decides for two columns and for three, the
    // cells come out equal, and the smaller count is kept.
    QTest::newRow("a tie keeps fewer columns") << QSizeF(1675, 720) << 4 << 2 << 2 << QSizeF(308 * 16.0 / 9, 308);
    // One column gives a height of (900 - 80 - 16 - 8) / 2 = 398 and a width of 707.6; two columns
    // would give a width of 388, so stacking wins.
    QTest::newRow("tall") << QSizeF(800, 900) << 2 << 1 << 2 << QSizeF(398 * 16.0 / 9, 398);
}

void TestVoiceTiles::gridReproducesTheWorkedCases()
{
    QFETCH(QSizeF, area);
    QFETCH(int, tiles);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(QSizeF, cell);
    const VoiceGrid grid = computeVoiceGrid(area, tiles);
    QCOMPARE(grid.columns, columns);
    QCOMPARE(grid.rows, rows);
    QCOMPARE(grid.cell, cell);
    // The box wraps the cells with 8 inside and between, centred in the area.
    const QSizeF box(columns * cell.width() + (columns - 1) * 8 + 16, rows * cell.height() + (rows - 1) * 8 + 16);
    QCOMPARE(grid.box.size(), box);
    QCOMPARE(grid.box.center(), QPointF(area.width() / 2, area.height() / 2));
    QCOMPARE(grid.cells.size(), tiles);
    QCOMPARE(grid.cells.first().topLeft(), grid.box.topLeft() + QPointF(8, 8));
    // The last cell lies in the last row even if that row is not full. With five tiles its top is
    // the box top + 8 + 242.
    QCOMPARE(grid.cells.last().top(), grid.box.top() + 8 + (rows - 1) * (cell.height() + 8));
}

void TestVoiceTiles::screenTilesNeedALiveUnmutedShare()
{
    QCOMPARE(computeVoiceGrid(QSizeF(800, 600), 0), VoiceGrid {});
    // Smaller than its margins: nothing negative comes out.
    const VoiceGrid tiny = computeVoiceGrid(QSizeF(10, 50), 2);
    QVERIFY(tiny.cell.width() >= 0 && tiny.cell.height() >= 0);

    // A share that is muted or has no track gives no screen tile, but its owner keeps a camera
    // tile, as does someone without any video. The one live share adds a screen tile before its
    // sharer's camera.
    StubParticipant plain(s("u-a"));
    StubParticipant mutedShare(s("u-b"));
    mutedShare.addVideo(TrackSource::ScreenShare, true);
    StubParticipant untracked(s("u-c"));
    untracked.addVideo(TrackSource::ScreenShare, false, false);
    StubParticipant sharing(s("u-d"));
    sharing.addVideo(TrackSource::Camera);
    sharing.addVideo(TrackSource::ScreenShare);
    QList<TileEntry> tiles = buildTileEntries({ &plain, &mutedShare, &untracked, &sharing });
    QCOMPARE(tileKeys(tiles), keys({ "u-a:camera", "u-b:camera", "u-c:camera", "u-d:screen", "u-d:camera" }));
    // One share plays.
    QVERIFY(!shouldPauseTile(tiles.at(3), tiles));

    StubParticipant second(s("u-e"));
    second.addVideo(TrackSource::ScreenShare);
    tiles = buildTileEntries({ &plain, &sharing, &second });
    QCOMPARE(tileKeys(tiles), keys({ "u-a:camera", "u-d:screen", "u-d:camera", "u-e:screen", "u-e:camera" }));
    // With two live shares both screens pause, while the cameras go on. The answer for one tile
    // depends on the others, which is why shouldPauseTile takes the whole list as well.
    QList<bool> paused;
    for (const TileEntry &tile : tiles)
        paused.append(shouldPauseTile(tile, tiles));
    QCOMPARE(paused, (QList<bool> { false, true, false, true, false }));
}

void TestVoiceTiles::storedOrdersAndMovesKeepEveryTile()
{
    StubParticipant a(s("a")), b(s("b")), c(s("c"));
    b.addVideo(TrackSource::ScreenShare);
    // Built order: a:camera, b:screen, b:camera, c:camera. The index checks at the end rely on it.
    const QList<TileEntry> tiles = buildTileEntries({ &a, &b, &c });
    QCOMPARE(applyTileOrder(tiles, std::nullopt), tiles);
    // Gone keys are skipped; tiles the order does not know follow in built order.
    const QList<TileEntry> ordered = applyTileOrder(tiles, keys({ "c:camera", "gone:camera", "a:camera" }));
    QCOMPARE(tileKeys(ordered), keys({ "c:camera", "a:camera", "b:screen", "b:camera" }));

    // The target index counts after the tile is taken out. Moving a from 0 to 2 leaves b, c, d and
    // inserts at 2, giving b, c, a, d. A move to the same place gives nullopt, which a caller can
    // tell from a new order.
    QCOMPARE(movedTileKeys(keys({ "a", "b", "c", "d" }), 0, 2), keys({ "b", "c", "a", "d" }));
    QCOMPARE(movedTileKeys(keys({ "a", "b", "c", "d" }), 3, 1), keys({ "a", "d", "b", "c" }));
    QCOMPARE(movedTileKeys(keys({ "a", "b" }), 1, 1), std::nullopt);

    QCOMPARE(focusedTileIndex(tiles, s("b:camera")), 2);
    // A key that is no longer there falls back to the first tile, just like no key.
    QCOMPARE(focusedTileIndex(tiles, s("left:camera")), 0);
    QCOMPARE(focusedTileIndex(tiles, std::nullopt), 0);
}

void TestVoiceTiles::colourCorrectionDesaturatesByTheDisplay()
{
    QCOMPARE(videoSaturation(false), 0.85);
    QCOMPARE(videoSaturation(true), 0.55);
    // A diagonal entry is w + s * (1 - w), with the luma weights 0.2126, 0.7152 and 0.0722. For
    // red at 0.85 that is 0.2126 + 0.85 * 0.7874 = 0.88189, and times 255 it rounds to 225. Green
    // and blue each receive 0.2126 * 0.15 * 255, about 8.
    const struct {
        double saturation;
        double diagonal[3];
        QColor red;
    } cases[] = {
        { 0.85, { 0.88189, 0.95728, 0.86083 }, QColor(225, 8, 8) },
        { 0.55, { 0.64567, 0.87184, 0.58249 }, QColor(165, 24, 24) },
    };
    for (const auto &c : cases) {
        const ColourMatrix m = desaturationMatrix(c.saturation);
        // The matrix is flat, four rows of five. Index row * 5 + row, the same as row * 6, is the
        // diagonal; index 1 is the part of green that goes into red, and 15 + 3 keeps alpha at 1.
        for (int row = 0; row < 3; ++row)
            QVERIFY2(qAbs(m.at(row * 5 + row) - c.diagonal[row]) < 1e-5, qPrintable(QString::number(m.at(row * 6))));
        QCOMPARE(m.at(1), 0.7152 * (1 - c.saturation));
        QCOMPARE(m.at(15 + 3), 1.0);
        QImage red(2, 2, QImage::Format_ARGB32);
        red.fill(Qt::red);
        const QImage corrected = colourCorrected(red, m);
        QCOMPARE(corrected.pixelColor(1, 1), c.red);
    }
    // Grey stays grey.
    QImage grey(1, 1, QImage::Format_ARGB32);
    grey.fill(QColor(128, 128, 128));
    // The weights add up to 1, so three equal channels come out unchanged.
    QCOMPARE(colourCorrected(grey, desaturationMatrix(0.85)).pixelColor(0, 0), QColor(128, 128, 128));
}

void TestVoiceTiles::tilesSwitchTheReceptionOfRemoteSharesOnly()
{
    testing::Themed themed;
    // The engine is built on the hub and the publications on the engine. This order of declaration
    // destroys them in reverse, users first.
    media::fake::FakeMediaHub hub;
    media::fake::FakeMediaEngine engine(hub);
    media::fake::FakeRemoteParticipant bob(s("u-bob"), s("Bob"), {}, s("PA_bob"));
    bob.add(std::make_unique<media::fake::FakeRemotePublication>(
        engine, s("u-bob"), TrackSource::ScreenShare, std::make_unique<media::fake::FakeVideoTrack>(s("TR_screen"))));
    bob.add(std::make_unique<media::fake::FakeRemotePublication>(
        engine, s("u-bob"), TrackSource::Camera, std::make_unique<media::fake::FakeVideoTrack>(s("TR_camera"))));
    // Returns the operations since the last call and empties the log, so each comparison sees just
    // its own step.
    const auto ops = [&engine] {
        QStringList lines;
        for (const auto &op : engine.log())
            lines.append(op.op + u' ' + op.args.value(s("sid")).toString());
        engine.clearLog();
        return lines;
    };

    auto *tile = new VideoTile(themed.theme, nullptr);
    // The last two flags are paused and the offer to focus. Pausing a remote share stops its
    // reception, not just its drawing.
    tile->setModel({ &bob, TileMode::ScreenShare, false, false, true, true });
    QCOMPARE(ops(), keys({ "remote.disable TR_screen" }));
    // The same state again switches nothing; playing again switches it back on.
    tile->setModel({ &bob, TileMode::ScreenShare, true, false, true, true });
    // Another flag differed in that model, but paused did not: reception is switched when the
    // pause changes, not with each model.
    QCOMPARE(ops(), QStringList());
    tile->setModel({ &bob, TileMode::ScreenShare, false, false, false, false });
    QCOMPARE(ops(), keys({ "remote.enable TR_screen" }));
    // Paused again so that the tile is deleted while the share is off. It has to turn the share
    // back on as it goes, or later viewers would find it disabled.
    tile->setModel({ &bob, TileMode::ScreenShare, false, false, true, true });
    QCOMPARE(ops(), keys({ "remote.disable TR_screen" }));
    delete tile;
    QCOMPARE(ops(), keys({ "remote.enable TR_screen" }));

    // A camera tile leaves the share alone until it goes.
    auto *camera = new VideoTile(themed.theme, nullptr);
    camera->setModel({ &bob, TileMode::Camera, false, false, false, false });
    QCOMPARE(ops(), QStringList());
    // This tile never turned the share off, yet its deletion still sends the enable.
    delete camera;
    QCOMPARE(ops(), keys({ "remote.enable TR_screen" }));

    // Someone who is not remote is never switched.
    StubParticipant own(s("u-ann"));
    own.addVideo(TrackSource::ScreenShare);
    VideoTile local(themed.theme, nullptr);
    local.setModel({ &own, TileMode::ScreenShare, false, false, true, true });
    QCOMPARE(ops(), QStringList());
}

void TestVoiceTiles::pausedScreensOfferFocusOnlyWhenTall()
{
    testing::Themed themed;
    StubParticipant ann(s("u-ann"));
    testing::StubVideoTrack *screen = ann.addVideo(TrackSource::ScreenShare);
    VideoTile tile(themed.theme, nullptr);
    tile.resize(320, 180);
    tile.setModel({ &ann, TileMode::ScreenShare, false, false, true, true });
    testing::WindowInput input(&tile);
    // Paused: the share's frames are not drawn.
    screen->show(Qt::red);
    QVERIFY(!tile.hasFrame());
    // The button is null when it is not offered. At 320 by 180 there is room for it; at 170 by 96,
    // or without the focus flag, the checks below expect null.
    QAbstractButton *focus = tile.focusButton();
    QVERIFY(focus);
    QCOMPARE(focus->text(), s("Focus Stream"));
    QSignalSpy asked(&tile, &VideoTile::focusStreamRequested);
    input.click(focus);
    QCOMPARE(asked.size(), 1);
    saveShot(tile, s("video_tile_paused.png"));

    // Low: glyph only.
    tile.resize(170, 96);
    QVERIFY(!tile.focusButton());
    // Without the action: the caption and no button.
    tile.resize(320, 180);
    tile.setModel({ &ann, TileMode::ScreenShare, false, false, true, false });
    QVERIFY(!tile.focusButton());

    // Playing: the latest frame, desaturated.
    tile.setModel({ &ann, TileMode::ScreenShare, false, false, false, false });
    screen->show(Qt::red);
    // The frame counts at once, its corrected colour follows later. 225, 8, 8 is pure red at
    // saturation 0.85, which the tile uses here without being given a saturation.
    QVERIFY(tile.hasFrame());
    // Made off the UI thread, shortly after the frame.
    QTRY_COMPARE(tile.grab().toImage().pixelColor(160, 60), QColor(225, 8, 8));
}

void TestVoiceTiles::gridTapsReportKeysAndDragsReorder()
{
    testing::Themed themed;
    StubParticipant a(s("a")), b(s("b")), c(s("c")), d(s("d"));
    QList<std::pair<QString, QStringList>> taps;
    QList<QStringList> orders;
    VoiceGridActions actions;
    // A tap carries all keys in the shown order besides its own.
    actions.tileTapped = [&taps](const QString &key, const QStringList &all) { taps.append({ key, all }); };
    actions.reordered = [&orders](const QStringList &all) { orders.append(all); };
    // The 20 ms is how long a press is held before it becomes a drag. QTRY_COMPARE below polls for
    // that moment, so no fixed sleep is needed.
    VoiceGridLayout grid(deps(themed), actions, nullptr, std::chrono::milliseconds(20));
    grid.resize(1280, 720);
    grid.setModel(layoutOf({ &a, &b, &c, &d }));
    testing::WindowInput input(&grid);
    const QStringList all = keys({ "a:camera", "b:camera", "c:camera", "d:camera" });

    VideoTile *second = grid.tile(s("b:camera"));
    input.click(second);
    QCOMPARE(taps.size(), 1);
    QCOMPARE(taps.first(), std::make_pair(s("b:camera"), all));

    // Hold the first tile, drag it over the third and drop it there.
    VideoTile *first = grid.tile(s("a:camera"));
    VideoTile *third = grid.tile(s("c:camera"));
    const QPoint grabbed = testing::WindowInput::at(first, QPoint(40, 40));
    input.moveTo(grabbed);
    input.press(grabbed);
    QTRY_COMPARE(grid.draggingIndex(), std::optional(0));
    QVERIFY(grid.placeholder()->isVisible());
    QVERIFY(grid.dragCopy());
    QCOMPARE(grid.dragCopy()->size(), (first->size() * 0.8));
    QCOMPARE(grid.dragCopy()->model().deafened, false);
    // The pointer leaves the tile it holds on the way, as a hand's does.
    const QPoint over = testing::WindowInput::at(third);
    for (int step = 1; step <= 12; ++step)
        input.moveTo(grabbed + (over - grabbed) * step / 12);
    // The twelfth step is grabbed + (over - grabbed) * 12 / 12, exactly the drop point, so the
    // third tile, index 2, is hovered.
    QCOMPARE(grid.hoverIndex(), std::optional(2));
    input.release(over);
    // Index 0 dropped on 2 follows the same rule as movedTileKeys: a becomes third. The grid
    // reports this order and keeps its own; the new one shows when a model with it is set.
    QCOMPARE(orders, QList<QStringList> { keys({ "b:camera", "c:camera", "a:camera", "d:camera" }) });
    QCOMPARE(grid.draggingIndex(), std::nullopt);
    QCOMPARE(grid.hoverIndex(), std::nullopt);
    QVERIFY(!grid.dragCopy());
    // The drag was no tap, and the grid left its tiles where they were.
    QCOMPARE(taps.size(), 1);
    QCOMPARE(tileKeys(grid.model().tiles), all);

    // Dropped on its own cell: nothing.
    input.moveTo(grabbed);
    // The grabbed point is still inside the first tile, because the grid did not reorder itself
    // after the first drop.
    input.press(grabbed);
    QTRY_COMPARE(grid.draggingIndex(), std::optional(0));
    input.release(grabbed);
    // Both counts stay at one from before: a hold released where it began is neither a move nor a
    // tap.
    QCOMPARE(orders.size(), 1);
    QCOMPARE(taps.size(), 1);
    QCOMPARE(grid.draggingIndex(), std::nullopt);
}

void TestVoiceTiles::focusLayoutFallsBackAndPausesThumbnails()
{
    testing::Themed themed;
    StubParticipant a(s("a")), b(s("b"));
    b.addVideo(TrackSource::ScreenShare);
    QStringList tapped;
    VoiceFocusLayout focus(deps(themed), [&tapped](const QString &key) { tapped.append(key); });
    focus.resize(1000, 700);
    testing::WindowInput input(&focus);

    // Alone: large, unframed, no strip.
    VoiceLayoutModel model = layoutOf({ &a });
    focus.setModel(model);
    QCOMPARE(focus.tile(s("a:camera"))->geometry(), focusGeometry(QSizeF(1000, 700), 1).focused.toRect());

    // An unknown key shows the first tile large; the screen in the strip is paused.
    model = layoutOf({ &a, &b });
    model.focusedKey = s("gone:camera");
    focus.setModel(model);
    QCOMPARE(focus.focusedIndex(), 0);
    VideoTile *screen = focus.tile(s("b:screen"));
    // Strip tiles are 96 high, and 96 * 16 / 9 = 170.67 rounds to 171. That is too low for the
    // focus button, so a tap on the tile itself reports its key.
    QCOMPARE(screen->size(), QSize(171, 96));
    // This is the only share, which would play in the grid; the strip pauses it because another
    // tile has the focus.
    QVERIFY(screen->model().paused);
    QVERIFY(!screen->focusButton());
    QVERIFY(focus.tile(s("a:camera"))->width() > 500);
    input.click(screen);
    QCOMPARE(tapped, keys({ "b:screen" }));

    // Focused, the same screen plays.
    model.focusedKey = s("b:screen");
    focus.setModel(model);
    QVERIFY(!focus.tile(s("b:screen"))->model().paused);
    QCOMPARE(focus.tile(s("a:camera"))->size(), QSize(171, 96));
}

void TestVoiceTiles::fourTilesAndTheFocusLayoutAsShown()
{
    testing::Themed themed;
    StubParticipant ann(s("u-ann"), s("Ann")), bob(s("u-bob"), s("Bob")), cid(s("u-cid"), s("Cid"));
    testing::StubVideoTrack *annCamera = ann.addVideo(TrackSource::Camera);
    ann.addMicrophone(false);
    bob.addMicrophone(true);
    testing::StubVideoTrack *cidScreen = cid.addVideo(TrackSource::ScreenShare);
    cid.addMicrophone(false);
    VoiceLayoutModel model = layoutOf({ &ann, &bob, &cid });
    // Ann and Bob give a camera tile each, Bob without any video, and Cid gives a screen and a
    // camera.
    QCOMPARE(model.tiles.size(), 4);
    // Talking and deafened are keyed by user id, not by tile key.
    model.talking = { { s("u-ann"), true } };
    model.deafened = { { s("u-bob"), true } };

    VoiceGridLayout grid(deps(themed), {});
    grid.resize(1100, 720);
    grid.setModel(model);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    annCamera->show(QColor(40, 120, 200));
    cidScreen->show(QColor(200, 160, 40));
    // The talking camera has the green frame; the sharer's screen plays alone.
    const QImage shot = grid.grab().toImage();
    // The green frame covers the tile's outermost row, so its top edge is sampled, in grid
    // coordinates.
    const QRect annTile = grid.tile(s("u-ann:camera"))->geometry();
    QCOMPARE(shot.pixelColor(annTile.center().x(), annTile.top()), QColor(0x3B, 0xA5, 0x5C));
    QVERIFY(!grid.tile(s("u-cid:screen"))->model().paused);
    QVERIFY(grid.tile(s("u-cid:screen"))->hasFrame());
    saveShot(grid, s("voice_grid_four.png"));

    VoiceFocusLayout focus(deps(themed), {});
    focus.resize(1100, 720);
    model.focusedKey = s("u-cid:screen");
    focus.setModel(model);
    focus.show();
    QVERIFY(QTest::qWaitForWindowExposed(&focus));
    // The earlier frames went out before this layout existed, so both tracks show one again for
    // its tiles.
    cidScreen->show(QColor(200, 160, 40));
    annCamera->show(QColor(40, 120, 200));
    saveShot(focus, s("voice_focus.png"));
}

void TestVoiceTiles::aRepaintShowsWhatChangedSinceTheLast()
{
    // A repaint copies the tile's last face unless something it shows has
    // changed: a frame, the model, or the participant's own state, which no
    // model carries (a mute shows at the view's next refresh).
    testing::Themed themed;
    StubParticipant ann(s("u-ann"), s("Ann"));
    testing::StubVideoTrack *camera = ann.addVideo(TrackSource::Camera);
    testing::StubPublication *mic = ann.addMicrophone(false);
    VideoTile tile(themed.theme, nullptr);
    tile.resize(320, 180);
    const VideoTileModel model { &ann, TileMode::Camera };
    tile.setModel(model);
    tile.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tile));
    const auto centre = [&tile] { return tile.grab().toImage().pixelColor(160, 60); };
    // Counts clearly red pixels in the lowest 28 rows and last 60 columns, at most 28 * 60 = 1680.
    // The two frames used here have a red of about 50 and 57 after correction, so the picture
    // itself adds none.
    const auto redInMarks = [&tile] {
        // Where the marks sit: the right end of the name bar.
        const QImage shot = tile.grab().toImage();
        int red = 0;
        for (int y = shot.height() - 28; y < shot.height(); ++y) {
            for (int x = shot.width() - 60; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                red += c.red() > 150 && c.green() < 120 && c.blue() < 120;
            }
        }
        return red;
    };
    camera->show(QColor(40, 120, 200));
    // At saturation 0.85 the first frame comes out near 50, 118, 186 and the second near 57, 193,
    // 74. A stale first picture thus fails both bounds of the second wait.
    QTRY_VERIFY(centre().blue() > 150);
    QCOMPARE(redInMarks(), 0);

    camera->show(QColor(40, 200, 60));
    QTRY_VERIFY(centre().green() > 150 && centre().blue() < 120);
    mic->setMuted(true);
    // The same model is set again, and the mute changed none of its fields. A tile that compared
    // models alone would repaint its old face without the mark.
    tile.setModel(model);
    QVERIFY(redInMarks() > 0);
    VideoTileModel talking = model;
    talking.talking = true;
    tile.setModel(talking);
    QCOMPARE(tile.grab().toImage().pixelColor(160, 0), QColor(0x3B, 0xA5, 0x5C));
    // Nothing changed: the same picture.
    const QImage before = tile.grab().toImage();
    // Setting an equal model must leave the picture identical, pixel for pixel.
    tile.setModel(talking);
    QCOMPARE(tile.grab().toImage(), before);
}
