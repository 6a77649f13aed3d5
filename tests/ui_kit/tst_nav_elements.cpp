/*
 * Drives dialogs, snack bars, avatars, the context menu and the reorderable column as real
 * widgets, mostly by sending pointer and key input to a shown window. Interactive tests build a
 * NavPage, whose window, overlay layer and input belong together; tests that only read state or
 * pixels get by with a bare Themed. Dialogs and menus are coroutines, so a test starts them
 * detached, goes on to press keys or click, and then waits for a shared answer or flag to be set.
 * Pictures replaces the network for the avatar tests. Slots ending in _data fill the rows that the
 * slot of the same name fetches.
 */
#include "tst_nav_elements.h"

#include "core/error_zone.h"
#include "core/errors.h"
#include "support/coro_test.h"
#include "support/themed.h"
#include "support/window_input.h"
#include "ui/kit/adaptive_dialog.h"
#include "ui/kit/avatar.h"
#include "ui/kit/avatar_pictures.h"
#include "ui/kit/confirm_dialog.h"
#include "ui/kit/context_menu.h"
#include "ui/kit/dialog_button.h"
#include "ui/kit/network_image_cache.h"
#include "ui/kit/reorderable_column.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/kit/text_dialog.h"
#include "ui/kit/text_field.h"
#include "ui/kit/text_styles.h"

#include <QApplication>
#include <QBuffer>
#include <QCoroTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

using namespace quenli;
using namespace quenli::testing;
using ui::kit::AdaptiveDialogContent;
using ui::kit::OverlayLayer;

namespace {

// Encodes in memory, so a test can hand the fetch the same kind of bytes a picture file would
// hold. The buffer writes straight into the local array and has to be open before save is called.
QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

/// The one picture hook over an image cache whose fetch answers `bytes`
/// (empty: it fails); each address asked is noted as "path|side".
struct Pictures {
    // The member order matters: the cache is built from the folder's path and the zone, and the
    // picture hook from the cache. Destruction runs the other way, so the cache is gone before the
    // folder is removed and before its zone ends.
    QTemporaryDir folder;
    core::ErrorZone zone;
    QByteArray bytes;
    QStringList addressed;
    ui::kit::NetworkImageCache cache { [this](QUrl) -> QCoro::Task<QByteArray> {
                                          // The answer is copied before the coroutine suspends. A
                                          // test may change or clear the bytes for its next
                                          // picture without altering a fetch already under way,
                                          // and nothing after the wait reads the struct again.
                                          const QByteArray answer = bytes;
                                          // Even a wait of zero milliseconds goes through the
                                          // event loop, so a picture never arrives inside the call
                                          // that asked for it. Tests rely on this when they check
                                          // that the letter still shows right after setModel.
                                          co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                                          if (answer.isEmpty())
                                              throw core::PlainError(QStringLiteral("404"));
                                          co_return answer;
                                      },
        folder.path(), zone };
    ui::kit::AvatarPictures pictures { cache, [this](const QString &path, int side) {
                                          addressed.append(path + QLatin1Char('|') + QString::number(side));
                                          return QUrl(QStringLiteral("http://127.0.0.1/") + path);
                                      } };

    // Builds the address exactly as the hook above does. If the two differed, the cache would be
    // asked about an address it was never given, and a test waiting for the failure would time
    // out.
    bool failed(const QString &path) const
    {
        return cache.status(QUrl(QStringLiteral("http://127.0.0.1/") + path))
            == ui::kit::NetworkImageCache::Status::Failed;
    }
};

// A shown page to act on. The widget is declared before the layer and the input because both are
// built from it, and all three exist before the constructor body sizes and shows the window.
struct NavPage : Themed {
    NavPage()
    {
        widget->resize(900, 700);
        widget->show();
        // Pointer and key input need a window that is really on the screen, so the page waits for
        // exposure before a test sends anything.
        QVERIFY(QTest::qWaitForWindowExposed(widget.get()));
    }
    std::unique_ptr<QWidget> widget = std::make_unique<QWidget>();
    OverlayLayer *layer = new OverlayLayer(widget.get());
    WindowInput input { widget.get() };
};

// The outer optional stays empty while the task runs and is filled when it ends. T may be an
// optional itself, as with dialogs, so "ended without a value" and "not ended yet" remain apart:
// two stars on the answer give the task's own result.
template <class T> using Answer = std::shared_ptr<std::optional<T>>;

// Starts a task without waiting for it and returns the place its result will land in, which leaves
// the test free to act on the dialog the task has opened.
template <class T> Answer<T> collect(QCoro::Task<T> task)
{
    auto answer = std::make_shared<std::optional<T>>();
    // Static, one for each T, because the detached coroutine goes on after this function has
    // returned and a local zone would be gone by then.
    static core::ErrorZone zone;
    // The lambda captures nothing and takes the task and the answer as parameters. Parameters are
    // moved into the coroutine's frame, while captures would live in the temporary lambda, which
    // dies at the end of this statement. The answer is shared, so it also outlives a test that
    // returns early.
    core::detach(zone, [](QCoro::Task<T> task, Answer<T> out) -> QCoro::Task<> {
        *out = co_await std::move(task);
    }(std::move(task), answer));
    return answer;
}

ui::kit::DialogButton *button(config::ThemeManager &theme, const char *label)
{
    return new ui::kit::DialogButton(theme, QString::fromLatin1(label), ui::kit::DialogButton::Style::Filled);
}

} // namespace

// Three ways to dismiss a dialog, which give no value, and one counter-case that finishes with 7,
// so that an answer which is always empty would fail too.
void TestNavElements::dialogEndsWithoutValue_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Escape") << QStringLiteral("escape");
    QTest::newRow("barrier") << QStringLiteral("barrier");
    QTest::newRow("close cross") << QStringLiteral("cross");
    QTest::newRow("finished with a value") << QStringLiteral("value");
}

void TestNavElements::dialogEndsWithoutValue()
{
    QFETCH(QString, how);
    NavPage page;
    auto *frame = new AdaptiveDialogContent(page.theme, QStringLiteral("Title"), new QWidget, {}, true);
    const auto answer = collect(ui::kit::showAdaptiveQuenliDialog<int>(*page.layer, frame, QStringLiteral("d")));
    // The modal is read without waiting: the dialog must already be on the layer when collect
    // returns. Only the frame's becoming visible is left to the event loop.
    ui::kit::Modal *modal = page.layer->top();
    QVERIFY(modal);
    QTRY_VERIFY(frame->isVisible());
    // The modal reaches beyond the frame, so a point five pixels from its corner lands on the
    // barrier. finishDialog is given the frame's content, not the modal, as code inside a dialog
    // would call it.
    if (how == QLatin1String("escape"))
        page.input.key(Qt::Key_Escape);
    else if (how == QLatin1String("barrier"))
        page.input.click(WindowInput::at(modal, QPoint(5, 5)));
    else if (how == QLatin1String("cross"))
        page.input.click(frame->findChild<QWidget *>(QStringLiteral("dialog.close")));
    else
        ui::kit::finishDialog(frame->content(), 7);
    QVERIFY(waitUntil([&] { return answer->has_value(); }));
    // The first star opens the shared pointer, the second the outer optional. What is compared is
    // the dialog's own optional: 7 for the finished row, nothing for the other three.
    QCOMPARE(**answer, how == QLatin1String("value") ? std::optional<int>(7) : std::optional<int>());
    QVERIFY(page.layer->modals().isEmpty());
}

// The row is left out in one case only, a cross with no actions. Without a cross the row is there
// even when it holds no button, which is why the third case expects a row and a button count of
// zero.
void TestNavElements::dialogActionRow_data()
{
    QTest::addColumn<bool>("showClose");
    QTest::addColumn<int>("actions");
    QTest::addColumn<bool>("hasRow");
    QTest::addColumn<bool>("hasCross");
    QTest::newRow("cross, no actions: no row") << true << 0 << false << true;
    QTest::newRow("cross and buttons: both") << true << 2 << true << true;
    QTest::newRow("no cross, no actions: an empty row") << false << 0 << true << false;
    QTest::newRow("no cross, buttons") << false << 1 << true << false;
}

void TestNavElements::dialogActionRow()
{
    QFETCH(bool, showClose);
    QFETCH(int, actions);
    QFETCH(bool, hasRow);
    QFETCH(bool, hasCross);
    Themed themed;
    QList<QWidget *> buttons;
    for (int i = 0; i < actions; ++i)
        buttons.append(button(themed.theme, "Go"));
    AdaptiveDialogContent frame(themed.theme, QStringLiteral("T"), new QWidget, buttons, showClose);
    QCOMPARE(frame.actionRow() != nullptr, hasRow);
    QCOMPARE(frame.findChild<QWidget *>(QStringLiteral("dialog.close")) != nullptr, hasCross);
    // The count is checked only where there is a row. In the case without one, the comparison
    // above has already settled the matter.
    if (frame.actionRow())
        QCOMPARE(frame.actionRow()->findChildren<ui::kit::DialogButton *>().size(), actions);
}

void TestNavElements::confirmIsTrueOnlyWhenConfirmed()
{
    NavPage page;
    // One page serves all three rounds. Each round waits for its answer before the next dialog
    // opens, so top() gives the current dialog and not the one before it.
    for (const QString &press : { QStringLiteral("cancel"), QStringLiteral("confirm"), QStringLiteral("escape") }) {
        const auto answer = collect(ui::kit::showConfirmDialog(*page.layer, page.theme,
            { QStringLiteral("ask"), QStringLiteral("Delete Thing"), QStringLiteral("Sure?"),
                QStringLiteral("Delete") }));
        QTRY_VERIFY(page.layer->top());
        // The request's first string is the prefix of the button names: "ask" gives "ask.confirm"
        // and "ask.cancel". The click further down builds its name in the same way.
        auto *confirm = page.layer->top()->findChild<ui::kit::DialogButton *>(QStringLiteral("ask.confirm"));
        QCOMPARE(confirm->style(), ui::kit::DialogButton::Style::Danger);
        if (press == QLatin1String("escape"))
            page.input.key(Qt::Key_Escape);
        else
            page.input.click(page.layer->top()->findChild<QAbstractButton *>(QStringLiteral("ask.") + press));
        QVERIFY(waitUntil([&] { return answer->has_value(); }));
        // The answer is a plain bool here, so cancelling and Escape both have to give false rather
        // than an empty value.
        QCOMPARE(**answer, press == QLatin1String("confirm"));
    }
}

void TestNavElements::twoQuickSnacksReplaceEachOther()
{
    NavPage page;
    // The display time is cut to 300 milliseconds so that the last bar can be waited out within
    // the test.
    auto *host = new ui::kit::SnackBarHost(page.widget.get(), page.theme, std::chrono::milliseconds(300));
    // The snack bars are asked for from this child, not from the host, and still have to turn up
    // in the host of the page around it.
    auto *inner = new QWidget(page.widget.get());
    ui::kit::showQuenliSnackBar(inner, QStringLiteral("first"));
    ui::kit::showQuenliSnackBar(inner, QStringLiteral("second"));
    // The first leaves at once instead of waiting its time out.
    QCOMPARE(host->currentText(), QStringLiteral("second"));
    // Two separate things are checked: the text has switched to the second bar at once, while the
    // first bar's widget may take a moment to go, so the count is waited for.
    QTRY_COMPARE(host->barCount(), 1);
    QCOMPARE(host->currentText(), QStringLiteral("second"));
    QTRY_COMPARE(host->barCount(), 0);
    QCOMPARE(host->currentText(), QString());
}

// The asked column holds the path and the side in pixels, which is four times the radius: 16 gives
// 64, and 10.125 gives 40.5, which rounds to 41. An empty column means that no picture may be
// asked for.
void TestNavElements::avatar_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::addColumn<double>("radius");
    QTest::addColumn<QString>("letter");
    QTest::addColumn<QString>("asked");
    QTest::newRow("empty name") << QString() << QString() << 16.0 << QStringLiteral("?") << QString();
    QTest::newRow("lower-case name") << QStringLiteral("bob") << QString() << 16.0 << QStringLiteral("B") << QString();
    QTest::newRow("empty path asks nothing")
        << QStringLiteral("Ann") << QStringLiteral("") << 16.0 << QStringLiteral("A") << QString();
    QTest::newRow("stored path") << QStringLiteral("Ann") << QStringLiteral("avatars/u1/a.png") << 16.0
                                 << QStringLiteral("A") << QStringLiteral("avatars/u1/a.png|64");
    QTest::newRow("size rounds halves away") << QStringLiteral("Ann") << QStringLiteral("avatars/u1/a.png") << 10.125
                                             << QStringLiteral("A") << QStringLiteral("avatars/u1/a.png|41");
}

void TestNavElements::avatar()
{
    QFETCH(QString, name);
    QFETCH(QString, path);
    QFETCH(double, radius);
    QFETCH(QString, letter);
    QFETCH(QString, asked);
    Themed themed;
    Pictures hook;
    ui::kit::Avatar avatar(themed.theme);
    avatar.setRadius(radius);
    avatar.setPictures(&hook.pictures);
    // A null column becomes no path at all, while a string that is empty but not null is passed on
    // as a path that is set, so the two can be tested apart. Radius and picture hook are in place
    // before this call, which needs both to ask for the right size.
    avatar.setModel({ .name = name,
        .path = path.isNull() ? std::nullopt : std::optional(path),
        .showStatus = false,
        .online = false,
        .status = std::nullopt });
    QCOMPARE(avatar.letter(), letter);
    QVERIFY(!avatar.showsPicture());
    // Joining the list also counts the requests: a second one would add a comma and another entry,
    // and the comparison would fail.
    QCOMPARE(hook.addressed.join(QLatin1Char(',')), asked);
    // The side is the diameter rounded up to whole pixels: a radius of 10.125 gives 20.25 and so
    // 21.
    QCOMPARE(avatar.size(), QSize(int(std::ceil(radius * 2)), int(std::ceil(radius * 2))));
}

void TestNavElements::avatarPictureReplacesTheLetter()
{
    Themed themed;
    Pictures hook;
    // Wider than high, blue at the far left: only a centre crop leaves the circle all red.
    QImage wide(64, 32, QImage::Format_ARGB32);
    wide.fill(Qt::red);
    // Blue fills columns 0 to 15 of 64. The centre square covers columns 16 to 47 and is red
    // throughout, whereas a crop from the left or a squeezed picture would bring blue into the
    // circle.
    for (int x = 0; x < 16; ++x)
        for (int y = 0; y < 32; ++y)
            wide.setPixelColor(x, y, Qt::blue);
    hook.bytes = pngOf(wide);
    ui::kit::Avatar avatar(themed.theme);
    avatar.setPictures(&hook.pictures);
    avatar.setModel({ .name = QStringLiteral("Ann"),
        .path = QStringLiteral("avatars/a.png"),
        .showStatus = false,
        .online = false,
        .status = std::nullopt });
    QVERIFY(!avatar.showsPicture());
    QVERIFY(waitUntil([&] { return avatar.showsPicture(); }));
    const QImage shot = avatar.grab().toImage();
    QCOMPARE(shot.pixelColor(16, 16), QColor(Qt::red));
    // This is the pixel that tells the crops apart. In a 32-pixel avatar, x 6 comes from column 22
    // with a centre crop, which is red, but from about column 12 if the whole width were squeezed
    // in, which is blue.
    QCOMPARE(shot.pixelColor(6, 16), QColor(Qt::red));
    // A failed load leaves the letter.
    hook.bytes.clear();
    // A new path is needed, since the cache already holds the picture for the first one and could
    // show it without a fetch. The bytes are cleared beforehand, so this fetch throws.
    avatar.setModel({ .name = QStringLiteral("Ann"),
        .path = QStringLiteral("avatars/b.png"),
        .showStatus = false,
        .online = false,
        .status = std::nullopt });
    QVERIFY(!avatar.showsPicture());
    // Waiting for the cache to report the failure gives the last check its meaning: before that,
    // the letter would show merely because the load was still running.
    QVERIFY(waitUntil([&] { return hook.failed(QStringLiteral("avatars/b.png")); }));
    QVERIFY(!avatar.showsPicture());
}

void TestNavElements::avatarDotFollowsItsTable_data()
{
    // As the lists give it: the member list says "offline" for anyone not
    // online, the friends lists give the presence map's status or none.
    QTest::addColumn<bool>("online");
    QTest::addColumn<int>("status");
    QTest::addColumn<QRgb>("color");
    // Zero marks "the theme's muted colour", which is known only once the test has a theme. The
    // real colours in the table are opaque and so never zero.
    const QRgb muted = 0;
    QTest::newRow("member not online") << false << int(models::UserStatus::Offline) << QRgb(0xFF9E9E9E);
    QTest::newRow("online, dnd") << true << int(models::UserStatus::Dnd) << QRgb(0xFFF44336);
    QTest::newRow("friend not online, dnd") << false << int(models::UserStatus::Dnd) << QRgb(0xFFF44336);
    // The column is an int, so -1 stands for no status; the test turns it into an empty optional.
    QTest::newRow("friend without a status") << false << -1 << muted;
}

void TestNavElements::avatarDotFollowsItsTable()
{
    QFETCH(bool, online);
    QFETCH(int, status);
    QFETCH(QRgb, color);
    Themed themed;
    const ui::kit::AvatarModel model { .name = QStringLiteral("Ann"),
        .path = std::nullopt,
        .showStatus = true,
        .online = online,
        .status = status < 0 ? std::nullopt : std::optional(models::UserStatus(status)) };
    const QColor expected = color ? QColor(color) : themed.theme.current().extension.mutedForeground;
    // The widget and the painted rows draw the one dot.
    ui::kit::Avatar avatar(themed.theme);
    avatar.setModel(model);
    QImage row(64, 64, QImage::Format_ARGB32_Premultiplied);
    row.fill(Qt::transparent);
    QPainter p(&row);
    ui::kit::paintAvatar(p, QRectF(16, 16, 32, 32), model, themed.theme.current());
    // Painting has to end before the image is read below.
    p.end();
    // The dot's centre, at the lower right of the 32-pixel circle.
    QCOMPARE(avatar.grab().toImage().pixelColor(27, 27), expected);
    // The same spot as in the widget, moved by the circle's offset: 16 + 27 = 43 on both axes.
    QCOMPARE(row.pixelColor(43, 43), expected);
}

// A given status decides alone, so the rows pair it with an isOnline that says the opposite:
// online with false is still green, offline with true still grey. Only without a status does
// isOnline choose, between green and muted.
void TestNavElements::presenceDot_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("isOnline");
    QTest::addColumn<QRgb>("color");
    const QRgb muted = 0;
    QTest::newRow("online") << int(models::UserStatus::Online) << false << QRgb(0xFF4CAF50);
    QTest::newRow("idle") << int(models::UserStatus::Idle) << false << QRgb(0xFFFF9800);
    QTest::newRow("dnd") << int(models::UserStatus::Dnd) << false << QRgb(0xFFF44336);
    QTest::newRow("offline beats isOnline") << int(models::UserStatus::Offline) << true << QRgb(0xFF9E9E9E);
    QTest::newRow("invisible") << int(models::UserStatus::Invisible) << true << QRgb(0xFF9E9E9E);
    QTest::newRow("none, online") << -1 << true << QRgb(0xFF4CAF50);
    QTest::newRow("none, not online") << -1 << false << muted;
}

void TestNavElements::presenceDot()
{
    QFETCH(int, status);
    QFETCH(bool, isOnline);
    QFETCH(QRgb, color);
    Themed themed;
    const config::Theme &theme = themed.theme.current();
    const auto given = status < 0 ? std::nullopt : std::optional(models::UserStatus(status));
    QCOMPARE(ui::kit::presenceColor(isOnline, given, theme), color ? QColor(color) : theme.extension.mutedForeground);
}

void TestNavElements::namesShowAsPlainText()
{
    Themed themed;
    ui::kit::TextLabel label(themed.theme, ui::kit::TextRole::Body, QStringLiteral("<b>x</b>"));
    QCOMPARE(label.textFormat(), Qt::PlainText);
    auto *frame = new AdaptiveDialogContent(themed.theme, QStringLiteral("Invite to <b>x</b>"), nullptr, {}, true);
    // This frame is never shown in a dialog and has no parent, so the test has to delete it.
    std::unique_ptr<QWidget> owner(frame);
    auto *title = frame->findChild<QLabel *>(QStringLiteral("dialog.title"));
    QCOMPARE(title->textFormat(), Qt::PlainText);
    QCOMPARE(title->text(), QStringLiteral("Invite to <b>x</b>"));

    // Tool tips guess the format: a name that looks like markup still reads as typed.
    for (const QString &name :
        { QStringLiteral("<b>x</b>"), QStringLiteral("<img src=\"a.png\"> & co"), QStringLiteral("Plain name") }) {
        QTextDocument shown;
        const QString tip = ui::kit::plainToolTip(name);
        // Repeats the choice a tool tip makes between markup and plain text, then reads back what
        // a user would see. A name passed through unchanged, such as "<b>x</b>", would be taken
        // for markup and come out as "x".
        if (Qt::mightBeRichText(tip))
            shown.setHtml(tip);
        else
            shown.setPlainText(tip);
        QCOMPARE(shown.toPlainText(), name);
    }
    label.setElidedText(QStringLiteral("<i>long</i>"));
    // The elided label's tip must be markup with the name escaped in it. The raw text would pass
    // this line as well, but would read back as "long" without its tags, so the comparison below
    // is needed too.
    QVERIFY(Qt::mightBeRichText(label.toolTip()));
    QTextDocument elided;
    elided.setHtml(label.toolTip());
    QCOMPARE(elided.toPlainText(), QStringLiteral("<i>long</i>"));
}

void TestNavElements::contextMenuRunsTheChoiceAfterClosing()
{
    NavPage page;
    QStringList ran;
    ui::kit::ContextMenuItem first;
    first.label = QStringLiteral("First");
    first.onTap
        = [&] { ran.append(QApplication::activePopupWidget() ? QStringLiteral("open") : QStringLiteral("closed")); };
    ui::kit::ContextMenuItem off;
    off.label = QStringLiteral("Off");
    off.isDisabled = true;
    off.onTap = [&] { ran.append(QStringLiteral("disabled ran")); };
    bool done = false;
    core::ErrorZone zone;
    // As in collect, the lambda captures nothing and gets what it needs as parameters. The items
    // are taken by value because the menu stays open long after this statement; the flag is a
    // pointer to a local, so the test waits for it before returning.
    core::detach(zone,
        [](QWidget *w, config::ThemeManager &theme, QList<ui::kit::ContextMenuItem> items,
            bool *done) -> QCoro::Task<> {
            co_await ui::kit::showQuenliContextMenu(w, theme, QPoint(100, 100), items);
            *done = true;
        }(page.widget.get(), page.theme,
                            QList<ui::kit::ContextMenuItem> {
                                ui::kit::ContextMenuItem::header(QStringLiteral("Head")), off, first },
                            &done));
    QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
    QVERIFY(ui::kit::isQuenliContextMenuOpen());
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    // A second menu while one is open returns at once.
    bool second = false;
    const QList<ui::kit::ContextMenuItem> other { ui::kit::ContextMenuItem::header(QStringLiteral("x")) };
    core::detach(zone,
        [](QWidget *w, config::ThemeManager &theme, QList<ui::kit::ContextMenuItem> items,
            bool *shown) -> QCoro::Task<> {
            co_await ui::kit::showQuenliContextMenu(w, theme, QPoint(0, 0), std::move(items));
            *shown = true;
        }(page.widget.get(), page.theme, other, &second));
    // Checked without waiting, which is the point: the second call has to finish before detach
    // returns, without ever suspending on a menu.
    QVERIFY(second);
    QCOMPARE(QApplication::activePopupWidget(), menu);

    // A click on the disabled entry must neither run its action nor close the menu, since the next
    // click still needs the first entry inside it.
    page.input.click(menu->findChild<QWidget *>(QStringLiteral("contextMenu.item:Off")));
    QVERIFY(ran.isEmpty());
    page.input.click(menu->findChild<QWidget *>(QStringLiteral("contextMenu.item:First")));
    // The flag is set only after the awaited call returns, so the chosen action has to have run by
    // then. The single "closed" shows that it ran once, with no popup open any more.
    QTRY_VERIFY(done);
    QCOMPARE(ran, QStringList { QStringLiteral("closed") });
    QVERIFY(!ui::kit::isQuenliContextMenuOpen());
}

// The new index counts the places with the dragged row still in the list. Moving row 0 behind row
// 1 therefore reports 2, though it ends up at index 1, and moving it to the end of four rows
// reports 4. Moves upwards need no such correction: 2 to 1 stays 1.
void TestNavElements::columnReportsDropsBeforeRemoval_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("byRows");
    QTest::addColumn<int>("reportedNew");
    QTest::newRow("one place down") << 0 << 1 << 2;
    QTest::newRow("to the end") << 0 << 3 << 4;
    QTest::newRow("one place up") << 2 << -1 << 1;
    QTest::newRow("where it was") << 1 << 0 << 1;
}

void TestNavElements::columnReportsDropsBeforeRemoval()
{
    QFETCH(int, from);
    QFETCH(int, byRows);
    QFETCH(int, reportedNew);
    NavPage page;
    auto *column = new ui::kit::ReorderableColumn(page.widget.get());
    column->setGeometry(0, 0, 64, 600);
    column->show();
    QList<QWidget *> rows;
    for (int i = 0; i < 4; ++i) {
        auto *row = new QWidget;
        row->setFixedHeight(50);
        row->setMinimumSize(64, 50);
        rows.append(row);
    }
    column->setRows(rows);
    QList<QPair<int, int>> drops;
    int taps = 0;
    connect(column, &ui::kit::ReorderableColumn::reordered, column, [&](int a, int b) { drops.append({ a, b }); });
    connect(column, &ui::kit::ReorderableColumn::tapped, column, [&](int) { ++taps; });
    QWidget *row = rows.at(from);
    // The start point is mapped from the row's place in the window, so the row has to be visible
    // and laid out first.
    QTRY_VERIFY(row->isVisible());
    WindowInput &input = page.input;
    const QPoint start = WindowInput::at(row, QPoint(20, 25));
    input.moveTo(start);
    input.press(start);
    // Move in steps, as a hand does, through the lifted row's path.
    // A little more than whole rows, or a little for none.
    const int distance = byRows == 0 ? 12 : byRows * 60;
    // One row down makes 60 pixels in steps of 6. The case that stays in place moves 12 pixels in
    // all, which must be enough to lift the row but not to pass a neighbour in a column of
    // 50-pixel rows.
    for (int step = 1; step <= 10; ++step)
        input.moveTo(start + QPoint(0, distance * step / 10));
    QVERIFY(column->isDragging());
    input.release(start + QPoint(0, distance));
    // A drop where the row already was is reported as well, as 1 to 1, so a receiver has to cope
    // with a move that changes nothing.
    QCOMPARE(drops, (QList<QPair<int, int>> { { from, reportedNew } }));
    QCOMPARE(taps, 0);
    // Escape puts a lifted row back: nothing is reported.
    const QPoint top = WindowInput::at(rows.at(0), QPoint(20, 25));
    input.moveTo(top);
    input.press(top);
    // Five steps of 30 pixels cover three rows. Without Escape the release at 150 would thus
    // report a move, so the unchanged count below proves that the drag was called off.
    for (int step = 1; step <= 5; ++step)
        input.moveTo(top + QPoint(0, 30 * step));
    QVERIFY(column->isDragging());
    input.key(Qt::Key_Escape);
    QVERIFY(!column->isDragging());
    // The button is still down after Escape. Letting go must count neither as a drop nor as a tap,
    // or the tap count of 1 at the end would not hold.
    input.release(top + QPoint(0, 150));
    QCOMPARE(drops.size(), 1);
    // A press without moving is a tap.
    input.click(WindowInput::at(rows.at(0), QPoint(20, 25)));
    QCOMPARE(taps, 1);
}

void TestNavElements::columnInAPageLiftsRowsByTheirHandleOnly()
{
    NavPage page;
    auto *column = new ui::kit::ReorderableColumn(page.widget.get());
    column->setFitsRows(true);
    // Only the left 24 pixels lift a row. The drags below start at x 100, outside the handle, and
    // at x 10, inside it.
    column->setDragHandle([](QWidget *, QPoint pos) { return pos.x() < 24; });
    column->move(0, 0);
    column->resize(200, 10);
    column->show();
    QList<QWidget *> rows;
    for (int i = 0; i < 3; ++i) {
        auto *row = new QWidget;
        row->setMinimumSize(64, 40);
        rows.append(row);
    }
    // Three rows of 40 pixels make 120, which replaces the height of 10 given above.
    column->setRows(rows);
    // As tall as its rows: the page around it scrolls.
    QCOMPARE(column->height(), 120);
    QList<QPair<int, int>> drops;
    QList<int> taps;
    connect(column, &ui::kit::ReorderableColumn::reordered, column, [&](int a, int b) { drops.append({ a, b }); });
    connect(column, &ui::kit::ReorderableColumn::tapped, column, [&](int index) { taps.append(index); });
    QTRY_VERIFY(rows.at(0)->isVisible());
    // Drags the first row down by 50 pixels from the given point and tells whether it was lifted.
    // That is read before the release, because the release ends the drag.
    auto drag = [&](QPoint local) {
        const QPoint start = WindowInput::at(rows.at(0), local);
        page.input.moveTo(start);
        page.input.press(start);
        for (int step = 1; step <= 10; ++step)
            page.input.moveTo(start + QPoint(0, 5 * step));
        const bool lifted = column->isDragging();
        page.input.release(start + QPoint(0, 50));
        return lifted;
    };
    QVERIFY(!drag(QPoint(100, 20)));
    QVERIFY(drops.isEmpty());
    QVERIFY(drag(QPoint(10, 20)));
    // Fifty pixels take the row past one 40-pixel neighbour, so it lands behind row 1, which is
    // reported as 2 because the row itself still counts.
    QCOMPARE(drops, (QList<QPair<int, int>> { { 0, 2 } }));
    // Away from the handle a press still taps.
    page.input.click(WindowInput::at(rows.at(1), QPoint(100, 20)));
    // The list holds this one click only, so the earlier press away from the handle, which moved
    // before its release, did not count as a tap.
    QCOMPARE(taps, QList<int> { 1 });
}

void TestNavElements::columnFollowsTheGrabbedPointer()
{
    NavPage page;
    auto *column = new ui::kit::ReorderableColumn(page.widget.get());
    column->setGeometry(100, 0, 64, 600);
    column->show();
    // Rows with a child under the pointer, as the real rows have: the press
    // goes to the child, not to the row.
    QList<QWidget *> rows;
    for (int i = 0; i < 4; ++i) {
        auto *row = new QWidget;
        row->setMinimumSize(64, 50);
        auto *label = new QLabel(QString::number(i), row);
        label->setGeometry(0, 0, 64, 50);
        rows.append(row);
    }
    column->setRows(rows);
    QList<QPair<int, int>> drops;
    QList<int> taps;
    QList<QPoint> menus;
    connect(column, &ui::kit::ReorderableColumn::reordered, column, [&](int a, int b) { drops.append({ a, b }); });
    connect(column, &ui::kit::ReorderableColumn::tapped, column, [&](int index) { taps.append(index); });
    // A QPoint serves as a pair here: x holds the row's index and y the pointer's height, which
    // the long press below is compared with.
    connect(column, &ui::kit::ReorderableColumn::contextRequested, column,
        [&](int index, QPoint at) { menus.append(QPoint(index, at.y())); });
    testing::WindowInput input(page.widget.get());
    QTRY_VERIFY(rows.at(3)->isVisible());
    // The index names the widget as created, not its present place. After setRows has reordered
    // the column, middleOf(1) points at the third place.
    const auto middleOf = [&](int index) { return testing::WindowInput::at(rows.at(index)); };

    // Two places down, the hand wandering off the column sideways: the
    // moves and the release still reach it, and nothing stays lifted.
    const QPoint from = middleOf(0);
    input.moveTo(from);
    input.press(from);
    // Each step goes 30 pixels sideways and 13 down. The pointer soon leaves the 64-pixel column,
    // and 130 pixels down pass two rows of 50, so row 0 goes behind row 2 and is reported as 3.
    for (int step = 1; step <= 10; ++step)
        input.moveTo(from + QPoint(step * 30, step * 13));
    QVERIFY(column->isDragging());
    input.release(from + QPoint(300, 130));
    QCOMPARE(drops, (QList<QPair<int, int>> { { 0, 3 } }));
    QVERIFY(!column->isDragging());
    // No lifted label may stay behind in the column, and the row itself must show again in its
    // place.
    QVERIFY(!column->findChild<QLabel *>(QStringLiteral("reorderableColumn.lifted")));
    QVERIFY(rows.at(0)->isVisible());
    QVERIFY(taps.isEmpty());

    // Rows that change under a drag (an update from elsewhere) keep it: the
    // drop counts in the new rows.
    drops.clear();
    const QPoint last = middleOf(3);
    input.moveTo(last);
    input.press(last);
    for (int step = 1; step <= 4; ++step)
        input.moveTo(last - QPoint(0, step * 10));
    QVERIFY(column->isDragging());
    // The dragged row moves from the last place to the first while it is held. The column must
    // keep the drag tied to the widget rather than to the old index 3.
    column->setRows({ rows.at(3), rows.at(0), rows.at(1), rows.at(2) });
    QVERIFY(column->isDragging());
    input.moveTo(middleOf(2) + QPoint(0, 5));
    input.release(middleOf(2) + QPoint(0, 5));
    QCOMPARE(drops.size(), 1);
    // The start is given as 0, the dragged row's index in the new order; the old index would name
    // a different row to the receiver.
    QCOMPARE(drops.at(0).first, 0);
    QVERIFY(!column->findChild<QLabel *>(QStringLiteral("reorderableColumn.lifted")));

    // A long press asks for the menu where the pointer is; its release taps
    // nothing. (rows.at(1) now stands third.)
    const QPoint held = middleOf(1);
    input.moveTo(held);
    input.press(held);
    // The pointer rests while the test waits, since the menu comes from holding still and not from
    // the release.
    QTRY_COMPARE(menus.size(), 1);
    input.release(held);
    QCOMPARE(menus.at(0), QPoint(2, held.y()));
    QVERIFY(taps.isEmpty());
    // A click taps.
    input.click(held);
    QCOMPARE(taps, QList<int> { 2 });
}

// The typed text has spaces around it and the expected answer has none, so the dialog has to trim
// it. Tab goes from the field to Cancel and then to Create: one Tab and Enter cancels, two Tabs
// and Enter creates.
void TestNavElements::dialogsAnswerTheKeyboard_data()
{
    QTest::addColumn<bool>("submitOnEnter");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<std::optional<QString>>("answer");
    const QList<int> enter { Qt::Key_Return };
    QTest::newRow("Enter in the field submits") << true << enter << std::optional(QStringLiteral("Lounge"));
    QTest::newRow("keypad Enter too") << true << QList<int> { Qt::Key_Enter }
                                      << std::optional(QStringLiteral("Lounge"));
    QTest::newRow("Escape cancels") << true << QList<int> { Qt::Key_Escape } << std::optional<QString>();
    QTest::newRow("Enter on the focused Cancel cancels")
        << true << QList<int> { Qt::Key_Tab, Qt::Key_Return } << std::optional<QString>();
    QTest::newRow("a click-only form: Enter does nothing, then Escape")
        << false << QList<int> { Qt::Key_Return, Qt::Key_Escape } << std::optional<QString>();
    QTest::newRow("a click-only form still presses a focused button")
        << false << QList<int> { Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return } << std::optional(QStringLiteral("Lounge"));
}

void TestNavElements::dialogsAnswerTheKeyboard()
{
    QFETCH(bool, submitOnEnter);
    QFETCH(QList<int>, keys);
    QFETCH(std::optional<QString>, answer);
    NavPage page;
    ui::kit::TextRequest request { QStringLiteral("ask"), QStringLiteral("Name It"), QStringLiteral("Name"),
        QStringLiteral("Create"), std::nullopt, {} };
    request.submitOnEnter = submitOnEnter;
    const auto result = collect(ui::kit::askText(*page.layer, page.theme, request));
    testing::WindowInput input(page.widget.get());
    auto *field = page.widget->findChild<QLineEdit *>(QStringLiteral("ask.field"));
    // Typing goes to whatever has the focus, so the text is sent only once the field has it.
    QTRY_VERIFY(field && field->hasFocus());
    input.type(QStringLiteral("  Lounge "));
    for (const int key : keys) {
        // Checked before each key, so in the click-only form the first Enter must leave the dialog
        // open; otherwise an early end could pass for the Escape that follows.
        QVERIFY2(!result->has_value(), "ended before its last key");
        input.key(Qt::Key(key));
    }
    QVERIFY(waitUntil([&] { return result->has_value(); }));
    QCOMPARE(**result, answer);

    // A confirmation confirms with Enter.
    const auto confirmed = collect(ui::kit::showConfirmDialog(*page.layer, page.theme,
        { QStringLiteral("sure"), QStringLiteral("Delete Thing"), QStringLiteral("Sure?"), QStringLiteral("Delete") }));
    // The focus is on the modal itself and not on a button, so Enter has to be handled by the
    // dialog rather than by pressing a focused control.
    QTRY_VERIFY(page.layer->top() && page.layer->top()->hasFocus());
    input.key(Qt::Key_Return);
    QVERIFY(waitUntil([&] { return confirmed->has_value(); }));
    QCOMPARE(**confirmed, true);
}

void TestNavElements::tabStaysInsideTheDialogInReadingOrder()
{
    NavPage page;
    // A control of the page under the barrier, which Tab must never reach.
    auto *below = button(page.theme, "Below");
    below->setParent(page.widget.get());
    // A child added to a window already on the screen stays hidden until it is shown, and a hidden
    // button could not take the focus, which would make the last check pass for nothing.
    below->show();
    // The buttons made before the field, as a dialog may make them.
    auto *cancel = button(page.theme, "Cancel");
    auto *go = button(page.theme, "Go");
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    // The second field is created first but laid out below the other, so an order taken from
    // creation would fail the comparison further down.
    auto *second = new ui::kit::TextField(page.theme, QStringLiteral("Second"), body);
    auto *first = new ui::kit::TextField(page.theme, QStringLiteral("First"), body);
    column->addWidget(first);
    column->addWidget(second);
    auto *frame = new AdaptiveDialogContent(page.theme, QStringLiteral("Form"), body, { cancel, go }, false);
    const auto answer = collect(ui::kit::showAdaptiveQuenliDialog<int>(*page.layer, frame, QStringLiteral("form")));
    testing::WindowInput input(page.widget.get());
    QTRY_VERIFY(page.layer->top() && page.layer->top()->hasFocus());
    QList<QWidget *> forward;
    // Four controls and five presses: the last Tab has to wrap from the final button back to the
    // first field instead of leaving for the page.
    for (int i = 0; i < 5; ++i) {
        input.key(Qt::Key_Tab);
        forward.append(QApplication::focusWidget());
    }
    QCOMPARE(forward, (QList<QWidget *> { first, second, cancel, go, first }));
    // The focus is on the first field again, so one step back has to wrap to the last button.
    input.key(Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), go);
    input.key(Qt::Key_Escape);
    QVERIFY(waitUntil([&] { return answer->has_value(); }));
    // Checked once the dialog has gone, so closing it must not pass the focus to the button below
    // either.
    QVERIFY(!below->hasFocus());
}
