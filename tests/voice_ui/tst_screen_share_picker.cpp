/*
 * Exercises the screen share picker against a fake capturer, from listing the sources to handing
 * back a choice. A rig holds the capturer, the stored settings and the engine's limits, and packs
 * them into the picker's dependencies; tests change the rig first, then open a picker on it. Later
 * changes are sent by emitting the capturer's signals. Some tests show the picker as its own
 * window, others run it as a dialog in an overlay layer, where the answer comes back through a
 * coroutine that must be run to its end.
 */
#include "tst_screen_share_picker.h"

#include "core/error_zone.h"
#include "media/fake/fake_desktop_capturer.h"
#include "support/coro_test.h"
#include "support/paint_probe.h"
#include "support/png.h"
#include "support/themed.h"
#include "support/window_input.h"
#include "texts.h"
#include "ui/kit/dialog_button.h"
#include "ui/kit/overlay_layer.h"
#include "ui/voice/screen_share_picker.h"
#include "ui/voice/source_tile.h"

#include <QHash>
#include <QTabBar>
#include <QTest>

using namespace quenli;
using testing::keys;
using testing::s;
using namespace quenli::ui::voice;
using media::DesktopSource;

namespace {

// Two screens and one window, so the tabs hold different counts. `screen:1` has no thumbnail
// bytes, which covers the tile without a picture. The order matters: the removal test takes the
// window as `at(2)`.
QList<DesktopSource> sources()
{
    return {
        { s("screen:0"), s("Built-in Display"), DesktopSource::Kind::Screen,
            testing::encodedPng(QSize(320, 200), QColor(40, 90, 160)) },
        { s("screen:1"), s("HDMI-1"), DesktopSource::Kind::Screen, {} },
        { s("window:7"), s("Terminal"), DesktopSource::Kind::Window,
            testing::encodedPng(QSize(300, 200), QColor(30, 30, 30)) },
    };
}

/// A picker over the fake capturer, its settings in a map.
struct PickerRig {
    PickerRig() { capturer.setSources(sources()); }
    std::unique_ptr<ScreenSharePicker> open()
    {
        auto picker = std::make_unique<ScreenSharePicker>(deps());
        picker->show();
        return picker;
    }
    // The functions returned here capture `this`, so the rig has to outlive any picker built from
    // them; the tests declare the rig first. `limits` is read when this runs, so it must be set
    // before `open()`.
    ScreenSharePickerDeps deps()
    {
        return { themed.theme, capturer, zone,
            [this](const QString &key) -> std::optional<int> {
                // A missing key gives nullopt, not 0, so the picker can tell "nothing stored" from
                // a stored number.
                return settings.contains(key) ? std::optional(settings.value(key)) : std::nullopt;
            },
            [this](const QString &key, int value) { settings.insert(key, value); }, std::chrono::milliseconds(20),
            limits };
    }

    testing::Themed themed;
    media::fake::FakeDesktopCapturer capturer;
    QList<std::exception_ptr> errors;
    // `errors` is declared above `zone` because the handler appends to it: members are destroyed
    // in reverse order, so the list is still there while the zone goes.
    core::ErrorZone zone { [this](std::exception_ptr e) { errors.append(e); } };
    QHash<QString, int> settings;
    media::ScreenShareLimits limits;
};

// Clicks a source's tile through its window. A failed QVERIFY here leaves just this helper, and
// the calling test runs on with the failure recorded.
void tap(ScreenSharePicker &picker, const char *id)
{
    SourceTile *tile = picker.tile(s(id));
    QVERIFY(tile);
    testing::WindowInput(&picker).click(tile);
}

} // namespace

void TestScreenSharePicker::chipsReadTheStoredQuality()
{
    PickerRig rig;
    auto picker = rig.open();
    // With an empty settings map and the default limits the picker falls back to 1080p at 30 fps.
    QCOMPARE(picker->findChild<QAbstractButton *>(s("screenSharePicker.resolution"))->text(), s("1080p"));
    QCOMPARE(picker->findChild<QAbstractButton *>(s("screenSharePicker.frameRate"))->text(), s("30 fps"));

    rig.settings = { { s("quenli-screenshare-fps"), 15 }, { s("quenli-screenshare-resolution"), 720 } };
    // Stored values are read by a new picker. The assignment builds and shows it before the
    // previous one is destroyed.
    picker = rig.open();
    QCOMPARE(picker->fps(), 15);
    QCOMPARE(picker->findChild<QAbstractButton *>(s("screenSharePicker.resolution"))->text(), s("720p"));
    QCOMPARE(picker->findChild<QAbstractButton *>(s("screenSharePicker.frameRate"))->text(), s("15 fps"));

    // A value the chips do not offer still reads as itself.
    rig.settings.insert(s("quenli-screenshare-resolution"), 900);
    picker = rig.open();
    QCOMPARE(picker->findChild<QAbstractButton *>(s("screenSharePicker.resolution"))->text(), s("900p"));
    QCOMPARE(resolutionLabel(1440), s("1440p"));
    QCOMPARE(frameRateLabel(60), s("60 fps"));
}

void TestScreenSharePicker::onlyWhatTheEngineSendsIsOffered_data()
{
    QTest::addColumn<std::optional<int>>("storedResolution");
    QTest::addColumn<std::optional<int>>("storedFps");
    QTest::addColumn<int>("resolution");
    QTest::addColumn<int>("fps");
    // The limits are 720 lines and 30 fps in these rows. With nothing stored the picker takes the
    // limits themselves; 1440 at 60 comes down to 720 at 30; 480 at 15 is under both and stays.
    QTest::newRow("nothing stored") << std::optional<int>() << std::optional<int>() << 720 << 30;
    QTest::newRow("stored above the engine") << std::optional(1440) << std::optional(60) << 720 << 30;
    QTest::newRow("stored within") << std::optional(480) << std::optional(15) << 480 << 15;
}

void TestScreenSharePicker::onlyWhatTheEngineSendsIsOffered()
{
    QFETCH(std::optional<int>, storedResolution);
    QFETCH(std::optional<int>, storedFps);
    QFETCH(int, resolution);
    QFETCH(int, fps);
    PickerRig rig;
    rig.limits = { 720, 30 };
    // An absent value is left out of the map, so the first row really tests a missing key.
    if (storedResolution)
        rig.settings.insert(s("quenli-screenshare-resolution"), *storedResolution);
    if (storedFps)
        rig.settings.insert(s("quenli-screenshare-fps"), *storedFps);
    auto picker = rig.open();
    // The choices run from high to low and start at the limit, so 1080 is gone from the
    // resolutions.
    QCOMPARE(picker->offeredResolutions(), (QList<int> { 720, 480 }));
    QCOMPARE(picker->offeredFrameRates(), (QList<int> { 30, 15 }));
    QCOMPARE(picker->resolution(), resolution);
    QCOMPARE(picker->fps(), fps);
    QCOMPARE(
        picker->findChild<QAbstractButton *>(s("screenSharePicker.resolution"))->text(), resolutionLabel(resolution));
}

void TestScreenSharePicker::shareNeedsASelectionAndASecondTapShares()
{
    PickerRig rig;
    auto picker = rig.open();
    // As the application's root frame gives every window.
    picker->setPalette(rig.themed.theme.current().palette());
    QVERIFY(QTest::qWaitForWindowExposed(picker.get()));
    QTRY_VERIFY(!picker->isLoading());
    QCOMPARE(picker->screens().size(), 2);
    QCOMPARE(picker->windows().size(), 1);
    QVERIFY(!picker->shareButton()->isEnabled());
    // The thumbnail as sent, once decoded; none: the desktop glyph.
    QTRY_VERIFY(!picker->tile(s("screen:0"))->thumbnail().isNull());
    // Checked after the other tile's picture has arrived, so this one is not null just because
    // decoding was still under way.
    QVERIFY(picker->tile(s("screen:1"))->thumbnail().isNull());
    // The refresh runs on its timer.
    QTRY_VERIFY(rig.capturer.updates() >= 2);

    // By now at least two updates have run, so the taps below also show that a refresh leaves the
    // tiles usable.
    tap(*picker, "screen:0");
    QCOMPARE(picker->selected()->id, s("screen:0"));
    QVERIFY(picker->shareButton()->isEnabled());
    QVERIFY(picker->tile(s("screen:0"))->isSelected());
    // With the variable unset nothing is written; when set, it names the folder that receives a
    // picture of the dialog.
    const QString folder = qEnvironmentVariable("QUENLI_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        picker->grab().save(folder + s("/screen_share_picker.png"));

    // A tab switch forgets the choice.
    picker->tabs()->setCurrentIndex(1);
    QCOMPARE(picker->selected(), std::nullopt);
    QVERIFY(!picker->shareButton()->isEnabled());
    picker->tabs()->setCurrentIndex(0);

    QList<ScreenShareResult> chosen;
    connect(picker.get(), &ScreenSharePicker::chosen, [&chosen](const ScreenShareResult &r) { chosen.append(r); });
    // Taps on two different tiles move the selection and share nothing: a tap shares just when its
    // tile is already the selected one.
    tap(*picker, "screen:0");
    tap(*picker, "screen:1");
    QCOMPARE(picker->selected()->id, s("screen:1"));
    QVERIFY(chosen.isEmpty());
    // Set between the two taps on `screen:1`, so the result must carry the quality at the moment
    // of sharing, not the one at selection.
    picker->setResolution(720);
    picker->setFps(15);
    // A second tap on the selected tile shares it, and the quality is kept.
    tap(*picker, "screen:1");
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen.first().source.id, s("screen:1"));
    QCOMPARE(chosen.first().fps, 15);
    QCOMPARE(chosen.first().resolution, 720);
    // The quality chosen in the dialog is written to the settings, where the next picker will read
    // it.
    QCOMPARE(rig.settings.value(s("quenli-screenshare-fps")), 15);
    QCOMPARE(rig.settings.value(s("quenli-screenshare-resolution")), 720);
}

void TestScreenSharePicker::aRemovedSourceLeavesTheSelection()
{
    PickerRig rig;
    auto picker = rig.open();
    QTRY_VERIFY(!picker->isLoading());
    picker->tabs()->setCurrentIndex(1);
    tap(*picker, "window:7");
    QCOMPARE(picker->selected()->id, s("window:7"));

    // `at(2)` is `window:7`, the sole window, so its removal clears the selection and empties this
    // tab together. The checks follow without a wait, so the picker must react within the signal.
    emit rig.capturer.sourceRemoved(sources().at(2));
    QCOMPARE(picker->selected(), std::nullopt);
    QVERIFY(!picker->tile(s("window:7")));
    QVERIFY(!picker->shareButton()->isEnabled());
    QVERIFY(picker->showsNoSources());
    // A source added later brings the tab back from its empty state, even without a thumbnail.
    emit rig.capturer.sourceAdded({ s("window:9"), s("Editor"), DesktopSource::Kind::Window, {} });
    QVERIFY(picker->tile(s("window:9")));
    QVERIFY(!picker->showsNoSources());
}

void TestScreenSharePicker::theFirstListingWaitsForTheFirstFrame()
{
    // Its grabs would hold the display server while the dialog's first frame goes out.
    PickerRig rig;
    ScreenSharePicker picker(rig.deps());
    // The event loop runs for 50 ms with the picker built but not shown, which gives a listing
    // started too early the time to be counted.
    QTest::qWait(50);
    QVERIFY(picker.isLoading());
    QCOMPARE(rig.capturer.updates(), 0);
    picker.show();
    QTRY_VERIFY(!picker.isLoading());
    QVERIFY(picker.tile(s("screen:0")));
}

void TestScreenSharePicker::aThumbnailShowsOnceDecoded()
{
    PickerRig rig;
    auto picker = rig.open();
    QTRY_VERIFY(!picker->isLoading());
    SourceTile *tile = picker->tile(s("window:7"));
    // A null image has no pixel to read, so it gives an invalid colour, which equals none of the
    // expected ones. The lambda keeps the tile pointer, so the same tile must survive the
    // thumbnail changes.
    const auto colour = [tile] { return tile->thumbnail().isNull() ? QColor() : tile->thumbnail().pixelColor(1, 1); };
    QTRY_COMPARE(colour(), QColor(30, 30, 30));
    // Decoded off the UI thread: the last picture stays until then.
    emit rig.capturer.thumbnailChanged(s("window:7"), testing::encodedPng(QSize(30, 20), Qt::red));
    // No events have been processed since the signal, so the new picture cannot have been
    // delivered yet.
    QCOMPARE(colour(), QColor(30, 30, 30));
    QTRY_COMPARE(colour(), QColor(Qt::red));
    // Bytes that cannot be read keep it too.
    emit rig.capturer.thumbnailChanged(s("window:7"), QByteArrayLiteral("not a picture"));
    // Leaves time for the failed decode to report back before the red picture is checked again.
    QTest::qWait(50);
    QCOMPARE(colour(), QColor(Qt::red));
    // Only the newest thumbnail shows: none, sent while one is decoded, stays none.
    emit rig.capturer.thumbnailChanged(s("window:7"), testing::encodedPng(QSize(1920, 1080), Qt::green));
    // The empty thumbnail overtakes a 1920x1080 picture sent just before it. The tile clears at
    // once, and the 100 ms wait lets the older result arrive, which must then be dropped.
    emit rig.capturer.thumbnailChanged(s("window:7"), {});
    QVERIFY(tile->thumbnail().isNull());
    QTest::qWait(100);
    QVERIFY(tile->thumbnail().isNull());
    // Here the large green picture is followed by a small blue one that may be decoded first. If
    // results were shown in order of arrival, green could replace blue during the last wait.
    emit rig.capturer.thumbnailChanged(s("window:7"), testing::encodedPng(QSize(1920, 1080), Qt::green));
    emit rig.capturer.thumbnailChanged(s("window:7"), testing::encodedPng(QSize(30, 20), Qt::blue));
    QTRY_COMPARE(colour(), QColor(Qt::blue));
    QTest::qWait(100);
    QCOMPARE(colour(), QColor(Qt::blue));
}

void TestScreenSharePicker::aFailedListingFindsNoSources()
{
    PickerRig rig;
    rig.capturer.setFailing(true);
    auto picker = rig.open();
    // A failed listing must still end the loading state, or the dialog would wait for good. Both
    // tabs then read as empty, and the failure does not reach the error zone.
    QTRY_VERIFY(!picker->isLoading());
    QVERIFY(picker->showsNoSources());
    picker->tabs()->setCurrentIndex(1);
    QVERIFY(picker->showsNoSources());
    QVERIFY(rig.errors.isEmpty());
}

void TestScreenSharePicker::cancellingTheDialogChoosesNothing()
{
    PickerRig rig;
    QWidget page;
    page.resize(900, 700);
    ui::kit::OverlayLayer layer(&page);
    testing::WindowInput input(&page);
    // Both ways out must give the same answer, so the dialog is opened once for each button.
    for (const char *button : { "screenSharePicker.cancel", "screenSharePicker.close" }) {
        // The outer optional says whether the coroutine finished, the inner one what it returned.
        // With a single optional, "still waiting" and "chose nothing" would look alike.
        std::optional<std::optional<ScreenShareResult>> outcome;
        auto ask = [&]() -> QCoro::Task<> { outcome = co_await showScreenSharePicker(layer, rig.deps()); };
        // The task is kept while the dialog is open. The picker already exists when this returns,
        // which is why it can be looked up straight away.
        auto running = ask();
        auto *picker = page.findChild<ScreenSharePicker *>();
        QVERIFY(picker);
        QTRY_VERIFY(!picker->isLoading());
        input.click(picker->findChild<QAbstractButton *>(s(button)));
        testing::runTask(std::move(running));
        QVERIFY(outcome.has_value());
        QCOMPARE(*outcome, std::nullopt);
        // The picker may go a little after the answer. The next round must not start before that,
        // or `findChild` could return the old dialog.
        QTRY_VERIFY(!page.findChild<ScreenSharePicker *>());
    }
    // Cancelling also leaves the stored quality untouched: no key has been written after two
    // dialogs.
    QVERIFY(rig.settings.isEmpty());
}

void TestScreenSharePicker::aPageGoneBeforeThePickerOpensChoosesNothing()
{
    // The picker is drawn a turn after it is made; the page may close between.
    PickerRig rig;
    auto page = std::make_unique<QWidget>();
    page->resize(900, 700);
    // Owned by the page, so it is destroyed with it and needs no delete here.
    auto *layer = new ui::kit::OverlayLayer(page.get());
    page->show();
    auto running = showScreenSharePicker(*layer, rig.deps());
    // A QPointer turns null when its object is destroyed, so it can be tested after the page is
    // gone.
    QPointer<ScreenSharePicker> picker = page->findChild<ScreenSharePicker *>();
    QVERIFY(picker);
    QVERIFY(!picker->isVisible());
    // Destroys the page before the event loop has run, so the picker has not been drawn yet. The
    // waiting coroutine must still finish, with no choice.
    page.reset();
    QVERIFY(!picker);
    QCOMPARE(testing::runTask(std::move(running)), std::nullopt);
}

void TestScreenSharePicker::changesInsideTheDialogLeaveTheWindowUnderIt()
{
    // The window behind the dimmed barrier, as the application's in its colours.
    PickerRig rig;
    testing::PaintProbe page;
    page.setPalette(rig.themed.theme.current().palette());
    page.resize(1000, 700);
    ui::kit::OverlayLayer layer(&page);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto running = showScreenSharePicker(layer, rig.deps());
    auto *picker = page.findChild<ScreenSharePicker *>();
    QVERIFY(picker);
    QTRY_VERIFY(!picker->isLoading());
    SourceTile *screen = picker->tile(s("screen:0"));
    QTRY_VERIFY(!screen->thumbnail().isNull());
    // Lets paints left over from opening the dialog and showing the thumbnail finish before any
    // are counted.
    QTest::qWait(50);

    // The grid has no colour of its own: the dialog's surface shows between the tiles.
    const QImage shown = picker->grab().toImage();
    // Takes the top middle of the tile in the picker's coordinates, then goes down by the tile's
    // height and 40 more, so the point lies 40 pixels below the tile's lower edge.
    const QPoint besideTiles
        = picker->mapFromGlobal(screen->mapToGlobal(QPoint(screen->width() / 2, 0))) + QPoint(0, screen->height() + 40);
    QCOMPARE(shown.pixelColor(besideTiles), rig.themed.theme.current().surface);

    const QRect dialog(picker->mapTo(&page, QPoint(0, 0)), picker->size());
    testing::WindowInput input(&page);
    // The order counts: a tile is selected on the first tab, then the tab is switched, which
    // clears that selection again. The checks after the loop rely on this end state.
    const struct {
        const char *change;
        std::function<void()> make;
    } changes[] = {
        { "a new thumbnail",
            [&] {
                emit rig.capturer.thumbnailChanged(s("screen:0"), testing::encodedPng(QSize(320, 200), Qt::red));
                QTRY_COMPARE(screen->thumbnail().pixelColor(1, 1), QColor(Qt::red));
            } },
        { "a tile selected", [&] { input.click(screen); } },
        { "the other tab", [&] { input.click(picker->tabs(), picker->tabs()->tabRect(1).center()); } },
    };
    for (const auto &change : changes) {
        page.forget();
        change.make();
        // Repaints are queued, so the event loop has to run before they can be counted.
        QTest::qWait(50);
        // Passes if the page was not painted, or if the painted area's bounding box misses the
        // dialog's inside. The dialog's rectangle is drawn in by 12 pixels on each side, so
        // repaints along its edge are allowed.
        QVERIFY2(
            page.paints == 0 || dialog.adjusted(12, 12, -12, -12).intersected(page.painted.boundingRect()).isEmpty(),
            change.change);
    }
    QCOMPARE(picker->selected(), std::nullopt);
    // Shows that the tab click landed; without it, a missed click would also have caused no
    // painting and passed.
    QCOMPARE(picker->tabs()->currentIndex(), 1);
    // Ends the dialog so that the coroutine can finish while the layer and the rig still exist.
    picker->findChild<QAbstractButton *>(s("screenSharePicker.cancel"))->click();
    testing::runTask(std::move(running));
}
