/*
 * Checks the context menu and the emoji picker, from their data tables to clicks that arrive
 * through the window. Menu tests share one pattern: openMenu() starts the menu call as a detached
 * coroutine, the test waits for the popup and acts on it, and the shared Outcome tells when the
 * call ended and with what error. MenuPage supplies the theme, window, input and error zone, and
 * closes a menu that is still open when a test leaves. Picker tests find parts by object name and
 * compare the shown emojis with fixed lists, so a change to the tables needs those lists changed
 * too.
 */
#include "tst_menu_and_picker.h"

#include "core/error_zone.h"
#include "support/coro_test.h"
#include "support/text.h"
#include "support/themed.h"
#include "support/window_input.h"
#include "ui/kit/context_menu.h"
#include "ui/kit/emoji_picker.h"
#include "ui/kit/emoji_table.h"
#include "ui/kit/emoji_text.h"
#include "ui/kit/popup_placement.h"

#include <QApplication>
#include <QGlyphRun>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>
#include <QToolButton>

#include <algorithm>
#include <memory>
#include <stdexcept>

using quenli::testing::s;

using namespace quenli;
using namespace quenli::testing;
using ui::kit::ContextMenuItem;

namespace {

// The page the menus and pickers open on. Its member order matters: `input` takes the window of
// `widget` and shows it, so it has to be declared after it.
struct MenuPage : Themed {
    MenuPage()
    {
        // Runs after `input` has already shown the window, so this resizes a visible one.
        widget->resize(900, 700);
        widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(widget.get()));
    }
    ~MenuPage()
    {
        // A failed check returns from the test with its menu still open. This body runs before the
        // members are destroyed, so the menu closes while its window, theme and zone still exist.
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget()))
            menu->close();
    }
    core::ErrorZone zone;
    std::unique_ptr<QWidget> widget = std::make_unique<QWidget>();
    WindowInput input { widget.get() };
};

/// How a menu call ended.
struct Outcome {
    // Set on either way out, after a normal return or a caught exception, so waiting for it cannot
    // hang on a failed menu.
    bool done = false;
    // The what() text of the exception that ended the call; stays empty when there was none.
    QString error;
};

// Starts a menu call and returns without waiting for the menu to close. The lambda captures
// nothing on purpose: parameters are copied into the coroutine's frame, whereas captures would die
// with the lambda at the end of the statement, long before the menu closes.
std::shared_ptr<Outcome> openMenu(MenuPage &page, QPoint at, QList<ContextMenuItem> items)
{
    // Shared between test and coroutine, so a call that ends after the test has returned still
    // writes to a living object.
    auto outcome = std::make_shared<Outcome>();
    core::detach(page.zone,
        [](QWidget *context, config::ThemeManager *theme, QPoint at, QList<ContextMenuItem> items,
            std::shared_ptr<Outcome> outcome) -> QCoro::Task<> {
            try {
                co_await ui::kit::showQuenliContextMenu(context, *theme, at, std::move(items));
            } catch (const std::exception &error) {
                // Caught here so that the test can read the error; otherwise it would leave the
                // coroutine for the zone it was detached into.
                outcome->error = QString::fromUtf8(error.what());
            }
            outcome->done = true;
        }(page.widget.get(), &page.theme, at, std::move(items), outcome));
    return outcome;
}

QMenu *openPopup()
{
    // Null both when nothing is open and when the open popup is not a menu, which lets callers
    // poll this directly.
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

ContextMenuItem entry(const QString &label, bool disabled = false)
{
    ContextMenuItem item;
    item.label = label;
    item.isDisabled = disabled;
    return item;
}

} // namespace

// Covers the four shapes of row: header, divider, disabled entry and destructive entry with an
// icon. Both entries count into `taps`, so a click that got through to the disabled one would be
// noticed.
void TestMenuAndPicker::menuEntriesKeepTheirShapes()
{
    MenuPage page;
    int taps = 0;
    ContextMenuItem mute = entry(s(u"Mute"), true);
    mute.onTap = [&] { ++taps; };
    ContextMenuItem remove = entry(s(u"Delete Message"));
    remove.isDestructive = true;
    remove.icon = ui::kit::NavGlyph::Trash;
    remove.onTap = [&] { ++taps; };
    auto outcome = openMenu(page, QPoint(100, 100),
        { ContextMenuItem::header(s(u"Notifications")), ContextMenuItem::divider(), mute, remove });
    QTRY_VERIFY(openPopup());
    QMenu *menu = openPopup();
    auto height = [&](const QString &label) {
        // Rows are named by a prefix and their label. A missing row gives -1, which fails the
        // comparison instead of reading through a null pointer.
        auto *row = menu->findChild<QWidget *>(s(u"contextMenu.item:") + label);
        return row ? row->height() : -1;
    };
    QCOMPARE(height(s(u"Notifications")), 28);
    // The divider has no label, so the bare prefix finds it.
    QCOMPARE(height(QString()), 8);
    QCOMPARE(height(s(u"Mute")), 48);
    QCOMPARE(height(s(u"Delete Message")), 48);
    // Headers and disabled entries take no click.
    page.input.click(menu->findChild<QWidget *>(s(u"contextMenu.item:Notifications")));
    page.input.click(menu->findChild<QWidget *>(s(u"contextMenu.item:Mute")));
    QCOMPARE(taps, 0);
    // The refused clicks must not close the menu either; the rest of the test still needs it.
    QVERIFY(menu->isVisible());
    // A release without its press (the one that opened the menu) chooses nothing.
    page.input.release(WindowInput::at(menu->findChild<QWidget *>(s(u"contextMenu.item:Delete Message"))));
    QCOMPARE(taps, 0);
    page.input.click(menu->findChild<QWidget *>(s(u"contextMenu.item:Delete Message")));
    QTRY_VERIFY(outcome->done);
    QCOMPARE(taps, 1);
}

void TestMenuAndPicker::secondMenuWhileOpenReturnsAtOnce()
{
    MenuPage page;
    auto first = openMenu(page, QPoint(50, 50), { entry(s(u"First")) });
    QTRY_VERIFY(openPopup());
    QMenu *menu = openPopup();
    auto second = openMenu(page, QPoint(300, 300), { entry(s(u"Second")) });
    // Checked without waiting: the refused call has to be over by the time openMenu() returns,
    // while the first one is still pending.
    QVERIFY(second->done);
    QCOMPARE(openPopup(), menu);
    QVERIFY(!menu->findChild<QWidget *>(s(u"contextMenu.item:Second")));
    const QWidgetList windows = QApplication::topLevelWidgets();
    // The active popup is just the topmost, so the visible menus are counted as well, to catch a
    // second one lying beneath it.
    QCOMPARE(std::count_if(windows.cbegin(), windows.cend(),
                 [](QWidget *w) { return qobject_cast<QMenu *>(w) && w->isVisible(); }),
        1);
    // Escape closes it; the next call opens normally.
    page.input.key(Qt::Key_Escape);
    QTRY_VERIFY(first->done);
    QVERIFY(!ui::kit::isQuenliContextMenuOpen());
    auto third = openMenu(page, QPoint(60, 60), { entry(s(u"Third")) });
    // Waits for the new entry and not for any menu, so a leftover of the first would not satisfy
    // it.
    QTRY_VERIFY(openPopup() && openPopup()->findChild<QWidget *>(s(u"contextMenu.item:Third")));
    openPopup()->close();
    QTRY_VERIFY(third->done);
}

void TestMenuAndPicker::menuStaysInsideTheWindow()
{
    MenuPage page;
    // Inside the screen, so that only the window decides.
    page.widget->setGeometry(40, 30, 600, 400);
    // The window system may apply the new geometry later, and the rectangle below is worthless if
    // taken before that.
    QTRY_COMPARE(page.widget->size(), QSize(600, 400));
    const QRect window(page.widget->mapToGlobal(QPoint(0, 0)), page.widget->size());
    // Placed as asked, the window's last pixel is (639, 429) and the menu is requested at (634,
    // 424). Two entries of 48 need 96 px of height, so it cannot open downwards from there and
    // must end at 639 and 429 instead.
    auto outcome = openMenu(page, window.bottomRight() - QPoint(5, 5), { entry(s(u"One")), entry(s(u"Two")) });
    QTRY_VERIFY(openPopup());
    const QRect shown = openPopup()->geometry();
    QVERIFY2(window.contains(shown),
        qPrintable(QStringLiteral("%1,%2 %3x%4").arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())));
    // Pushed back by its own size, no further.
    QCOMPARE(shown.right(), window.right());
    QCOMPARE(shown.bottom(), window.bottom());
    // Room to spare: the top-left corner at the position.
    QCOMPARE(ui::kit::placeInside(QPoint(10, 20), QSize(100, 50), QRect(0, 0, 800, 600)), QPoint(10, 20));
    openPopup()->close();
    QTRY_VERIFY(outcome->done);
}

// A row built by the caller gets the page's widget as context, not the menu, and a function that
// closes the menu. Calling that function must end the pending call just as choosing an entry does.
void TestMenuAndPicker::customRowClosesTheMenu()
{
    MenuPage page;
    QWidget *askedBy = nullptr;
    ContextMenuItem custom;
    custom.customBuilder = [&](QWidget *context, std::function<void()> close) -> QWidget * {
        askedBy = context;
        auto *button = new QPushButton(s(u"inside"));
        button->setObjectName(s(u"custom.button"));
        // `close` is copied into the handler, because the builder's parameter is gone by the time
        // the button is clicked.
        QObject::connect(button, &QPushButton::clicked, button, [close] { close(); });
        return button;
    };
    auto outcome = openMenu(page, QPoint(100, 100), { custom });
    QTRY_VERIFY(openPopup());
    QCOMPARE(askedBy, page.widget.get());
    // The custom item was given no label, so its row too goes by the bare prefix.
    auto *row = openPopup()->findChild<QWidget *>(s(u"contextMenu.item:"));
    QCOMPARE(row->height(), 48);
    page.input.click(openPopup()->findChild<QPushButton *>(s(u"custom.button")));
    QTRY_VERIFY(outcome->done);
    QVERIFY(!openPopup());
    QVERIFY(!ui::kit::isQuenliContextMenuOpen());
}

// A builder that throws must not leave a half-made menu behind, nor the mark that one is open,
// which would turn away later calls. The exception has to come out of the awaited call, where
// openMenu() records its text.
void TestMenuAndPicker::throwingRowReachesTheCallerAndTheNextMenuOpens()
{
    MenuPage page;
    ContextMenuItem broken;
    broken.customBuilder
        = [](QWidget *, std::function<void()>) -> QWidget * { throw std::runtime_error("row failed"); };
    auto failed = openMenu(page, QPoint(100, 100), { entry(s(u"Before")), broken });
    QTRY_VERIFY(failed->done);
    QCOMPARE(failed->error, s(u"row failed"));
    QVERIFY(!openPopup());
    QVERIFY(!ui::kit::isQuenliContextMenuOpen());
    auto next = openMenu(page, QPoint(100, 100), { entry(s(u"After")) });
    QTRY_VERIFY(openPopup() && openPopup()->findChild<QWidget *>(s(u"contextMenu.item:After")));
    openPopup()->close();
    QTRY_VERIFY(next->done);
}

void TestMenuAndPicker::pickerCategoriesHaveTheirSizes()
{
    // Entries per category in tab order. They add up to the 598 checked below, so an emoji added
    // to a category changes both numbers.
    const QList<int> expected { 105, 44, 27, 60, 76, 49, 50, 60, 70, 57 };
    const auto categories = ui::kit::emojiCategories();
    // Compared before the loop, which indexes the categories by the length of this list.
    QCOMPARE(qsizetype(categories.size()), expected.size());
    int total = 0;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QCOMPARE(int(categories[i].emojis.size()), expected.at(i));
        total += int(categories[i].emojis.size());
    }
    QCOMPARE(total, 598);
    QCOMPARE(ui::kit::toQString(categories[0].name), s(u"Smileys"));
    QCOMPARE(ui::kit::toQString(categories[9].tab), s(u"🏳️"));
    QCOMPARE(int(ui::kit::emojiKeywords().size()), 130);
}

void TestMenuAndPicker::everyJoinedSequenceHasItsJoiner()
{
    // Sequences of more than one emoji (flags aside) are held together by U+200D.
    const QSet<QString> expected { s(u"❤️\u200D🔥"), s(u"❤️\u200D🩹"), s(u"🐻\u200D❄️"),
        s(u"👁️\u200D🗨️"), s(u"🏳️\u200D🌈"), s(u"🏳️\u200D⚧️"), s(u"🏴\u200D☠️") };
    QSet<QString> withJoiner;
    // Counts the visible emojis in a string and wants one joiner fewer than that. The rainbow flag
    // is U+1F3F3, U+FE0F, U+200D, U+1F308: two bases and one joiner.
    auto check = [&](const QString &emoji) {
        int bases = 0;
        const QList<uint> points = emoji.toUcs4();
        for (qsizetype i = 0; i < points.size(); ++i) {
            const uint point = points.at(i);
            const bool regional = point >= 0x1F1E6 && point <= 0x1F1FF;
            // Selectors and joiners show nothing themselves, and the second letter of a regional
            // pair belongs to the first, so a country flag is one base. Other modifiers, such as
            // skin tones, are not skipped and would count as bases of their own.
            if (point == 0xFE0F || point == 0x200D || (regional && i % 2 == 1))
                continue;
            ++bases;
        }
        if (bases > 1) {
            QVERIFY2(emoji.contains(QChar(0x200D)), qPrintable(emoji));
            QCOMPARE(emoji.count(QChar(0x200D)), bases - 1);
        }
        if (emoji.contains(QChar(0x200D)))
            withJoiner.insert(emoji);
    };
    for (const auto &category : ui::kit::emojiCategories()) {
        for (const auto emoji : category.emojis)
            check(ui::kit::toQString(emoji));
    }
    for (const auto &entry : ui::kit::emojiKeywords())
        check(ui::kit::toQString(entry.emoji));
    // Works in both directions: a sequence that lost its joiner is missing here, and a newly added
    // one has to be entered in the list.
    QCOMPARE(withJoiner, expected);
    // The joiner must also survive the search, whose result is the text handed on.
    QCOMPARE(ui::kit::shownEmojis(0, s(u"fire")).first(), s(u"❤️\u200D🔥"));
}

// Looks at the glyphs the text layout really picks, since a string can be correct and still be
// drawn as two pictures or in a plain text font.
void TestMenuAndPicker::pickerEmojisAreWholeColourGlyphs()
{
    const auto colour = ui::kit::colourEmojiFamily();
    QVERIFY(colour);
    // Every emoji the picker offers, joined sequences and flags among them,
    // is one glyph of the colour font in the font its cells draw with: the
    // text fonts' joiners and selectors take no part in it.
    for (const auto &category : ui::kit::emojiCategories()) {
        for (const auto entry : category.emojis) {
            const QString emoji = ui::kit::toQString(entry);
            QTextLayout layout(emoji, ui::kit::emojiFont(QFont(), 22, emoji));
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            int drawn = 0;
            for (const QGlyphRun &run : layout.lineAt(0).glyphRuns()) {
                for (const quint32 glyph : run.glyphIndexes()) {
                    // Joiners and selectors may leave blank glyphs, which draw nothing and so do
                    // not count.
                    if (run.rawFont().boundingRect(glyph).isEmpty())
                        continue;
                    QCOMPARE(run.rawFont().familyName(), *colour);
                    ++drawn;
                }
            }
            // Two would mean that a sequence fell apart, such as a flag beside a rainbow; none
            // that nothing was drawn.
            QVERIFY2(drawn == 1, qPrintable(emoji));
        }
    }

    // And a cell shows it in colour.
    MenuPage page;
    // A child of the page's widget that lives on the stack. Declared after `page`, it is destroyed
    // first and takes itself off its parent, which would otherwise delete it.
    ui::kit::QuenliEmojiPicker picker(page.theme, page.widget.get());
    picker.resize(420, 480);
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(page.widget.get()));
    page.input.click(picker.findChild<QToolButton *>(s(u"emojiPicker.tab.9")));
    const QModelIndex rainbow = picker.grid()->model()->index(4, 0);
    QCOMPARE(rainbow.data().toString(), s(u"🏳️\u200D🌈"));
    QTRY_VERIFY(picker.grid()->visualRect(rainbow).isValid());
    const QImage cell = picker.grid()->viewport()->grab(picker.grid()->visualRect(rainbow)).toImage();
    int hued = 0;
    for (int y = 0; y < cell.height(); ++y) {
        for (int x = 0; x < cell.width(); ++x) {
            const QColor c = cell.pixelColor(x, y);
            // The spread between the strongest and weakest channel tells colour from grey: (200,
            // 40, 40) gives 160 and counts, (120, 120, 120) gives 0 and does not. The comparison
            // adds 1 or 0.
            hued += std::max({ c.red(), c.green(), c.blue() }) - std::min({ c.red(), c.green(), c.blue() }) > 60;
        }
    }
    QVERIFY2(hued > 40, qPrintable(QString::number(hued)));
}

void TestMenuAndPicker::pickerSearch_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("found");
    const QStringList heart { s(u"🥰"), s(u"😍"), s(u"😘"), s(u"❤️"), s(u"🧡"), s(u"💛"), s(u"💚"), s(u"💙"),
        s(u"💜"), s(u"🖤"), s(u"🤍"), s(u"💔"), s(u"❤️\u200D🔥"), s(u"💕"), s(u"💖"), s(u"💘") };
    // The blank is part of the search text and not trimmed away, so two of the 16 hearts no longer
    // match and 14 remain, in the same order.
    QStringList spaced = heart;
    spaced.removeAll(s(u"😍"));
    spaced.removeAll(s(u"❤️\u200D🔥"));
    QTest::newRow("heart") << s(u"heart") << heart;
    QTest::newRow("upper case") << s(u"HEART") << heart;
    QTest::newRow("leading blank") << s(u" heart") << spaced;
    QTest::newRow("inside words") << s(u"yes") << QStringList { s(u"😍"), s(u"😚"), s(u"🥺"), s(u"👍"), s(u"✅") };
    QTest::newRow("nothing") << s(u"xyz") << QStringList {};
}

void TestMenuAndPicker::pickerSearch()
{
    QFETCH(QString, query);
    QFETCH(QStringList, found);
    // Category 3 holds animals, yet hearts are expected: a query searches across the categories
    // and ignores the current one. The same list is then expected from the widget.
    QCOMPARE(ui::kit::shownEmojis(3, query), found);
    MenuPage page;
    ui::kit::QuenliEmojiPicker picker(page.theme, page.widget.get());
    picker.resize(420, 480);
    picker.show();
    picker.findChild<QLineEdit *>(s(u"emojiPicker.search"))->setText(query);
    QCOMPARE(picker.shown(), found);
    QCOMPARE(picker.findChild<QLabel *>(s(u"emojiPicker.empty"))->isVisible(), found.isEmpty());
    QCOMPARE(picker.grid()->isVisible(), !found.isEmpty());
}

// A search covers the chosen category without forgetting it. Tab 3 is picked first because falling
// back to the initial category 0 would otherwise look like a proper return.
void TestMenuAndPicker::searchHidesTabsAndClearingRestoresTheCategory()
{
    MenuPage page;
    ui::kit::QuenliEmojiPicker picker(page.theme, page.widget.get());
    picker.resize(420, 480);
    picker.show();
    QCOMPARE(picker.category(), 0);
    QCOMPARE(picker.shown().size(), 105);
    auto *tabs = picker.findChild<QWidget *>(s(u"emojiPicker.tabs"));
    page.input.click(picker.findChild<QToolButton *>(s(u"emojiPicker.tab.3")));
    QCOMPARE(picker.shown().first(), s(u"🐶"));
    auto *search = picker.findChild<QLineEdit *>(s(u"emojiPicker.search"));
    // type() sends its keys to whatever has the focus, so the field has to be clicked first.
    page.input.click(search);
    page.input.type(s(u"xyz"));
    QCOMPARE(picker.query(), s(u"xyz"));
    QVERIFY(!tabs->isVisible());
    QVERIFY(picker.findChild<QLabel *>(s(u"emojiPicker.empty"))->isVisible());
    search->clear();
    QVERIFY(tabs->isVisible());
    QCOMPARE(picker.category(), 3);
    QCOMPARE(picker.shown().size(), 60);
    QCOMPARE(picker.shown().first(), s(u"🐶"));
}

void TestMenuAndPicker::aNewCategoryStartsAtTheTop()
{
    MenuPage page;
    ui::kit::QuenliEmojiPicker picker(page.theme, page.widget.get());
    // Lower than in the other tests, so that the emojis of one category do not fit and there is
    // something to scroll.
    picker.resize(420, 300);
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(page.widget.get()));
    page.input.click(picker.findChild<QToolButton *>(s(u"emojiPicker.tab.9")));
    QScrollBar *bar = picker.grid()->verticalScrollBar();
    // The scroll range exists once the grid has been laid out. Without this wait the bar could
    // still be at 0 and the test would pass without scrolling.
    QTRY_VERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum());
    page.input.click(picker.findChild<QToolButton *>(s(u"emojiPicker.tab.4")));
    QCOMPARE(bar->value(), 0);
    QCOMPARE(picker.shown().first(), s(u"🍎"));
    // Cells at most 40 wide, 2 apart, as many as fit.
    const int width = picker.grid()->viewport()->width();
    const QSize grid = picker.grid()->gridSize();
    QVERIFY(grid.width() - 2 <= 40);
    // n cells of 40 with gaps of 2 need 42n - 2 pixels, which makes (width + 2) / 42 columns. At
    // 418 that is 10, but a full grid step of 42 fits just 9 times, so the cells have to shrink to
    // a step of 41.
    QVERIFY(width / grid.width() >= (width + 2) / 42);
}

void TestMenuAndPicker::aClickHandsOverTheEmojiOnce()
{
    MenuPage page;
    ui::kit::QuenliEmojiPicker picker(page.theme, page.widget.get());
    picker.resize(420, 480);
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(page.widget.get()));
    page.input.click(picker.findChild<QToolButton *>(s(u"emojiPicker.tab.9")));
    // Attached after the tab was clicked, so that whatever is counted comes from the click on the
    // emoji.
    QSignalSpy chosen(&picker, &ui::kit::QuenliEmojiPicker::selected);
    const QModelIndex rainbow = picker.grid()->model()->index(4, 0);
    QTRY_VERIFY(picker.grid()->visualRect(rainbow).isValid());
    // visualRect() is in the viewport's coordinates, so the position is mapped from the viewport
    // and not from the grid around it.
    page.input.click(WindowInput::at(picker.grid()->viewport(), picker.grid()->visualRect(rainbow).center()));
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.at(0).at(0).toString(), s(u"🏳️\u200D🌈"));
}

// The window's own rectangle is not enough when part of it is off the screen: a menu kept inside
// the window could still be out of sight. The limit is what window and screen have in common.
void TestMenuAndPicker::menuStaysOnTheScreenAndTakesClicksThroughTheWindow()
{
    MenuPage page;
    // A window reaching past the screen's right and bottom edges.
    const QRect screen = page.widget->screen()->availableGeometry();
    // The window is 900 by 700, so well under its full width and height stays on the screen.
    page.widget->move(screen.right() - 500, screen.bottom() - 300);
    QTRY_COMPARE(page.widget->pos(), QPoint(screen.right() - 500, screen.bottom() - 300));
    WindowInput input(page.widget.get());
    QStringList ran;
    ContextMenuItem wide = entry(s(u"A rather long entry that needs its room"));
    wide.onTap = [&ran] { ran.append(s(u"wide")); };
    // Opened where a right click lands near the screen's corner.
    const QPoint at = screen.bottomRight() - QPoint(10, 10);
    auto outcome = openMenu(page, at, { entry(s(u"One")), wide });
    QTRY_VERIFY(openPopup());
    const QRect shown = openPopup()->frameGeometry();
    // The window's area in screen coordinates, cut down to the visible part; popupBounds() has to
    // arrive at the same rectangle.
    const QRect room = QRect(page.widget->mapToGlobal(QPoint(0, 0)), page.widget->size()).intersected(screen);
    QVERIFY2(room.contains(shown),
        qPrintable(QStringLiteral("%1,%2 %3x%4").arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())));
    QCOMPARE(ui::kit::popupBounds(page.widget.get()), room);
    // The entry under the pointer takes the click, through the menu's window.
    auto *row = openPopup()->findChild<QWidget *>(s(u"contextMenu.item:A rather long entry that needs its room"));
    QVERIFY(row);
    input.click(WindowInput::at(row));
    QTRY_VERIFY(outcome->done);
    // One entry, and the right one: had the menu been drawn in one place and hit in another,
    // "wide" would be missing.
    QCOMPARE(ran, QStringList { s(u"wide") });
}
