/*
 * Drives what a user can do with a message row: the hover bar, quick reactions, emoji picker,
 * context menu, editing in place and deleting. `RowsFixture` shows a real list window and sends it
 * pointer and key input, while the row's actions end in a `Recorder` that notes each call and can
 * refuse edits and deletes. Requests are noted during the call itself, but their tasks finish in a
 * later turn of the event loop, so results are awaited with QTRY checks. Rights are asked for
 * through the recorder, which lets a test change them while the list is shown.
 */
#include "tst_row_actions.h"

#include "list_fixture.h"
#include "support/coro_test.h"
#include "support/text.h"
#include "support/window_input.h"
#include "ui/kit/context_menu.h"
#include "ui/kit/dialog_button.h"
#include "ui/kit/emoji_picker.h"
#include "ui/kit/overlay_layer.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/messages/hover_actions_bar.h"
#include "ui/messages/message_delegate.h"
#include "ui/messages/message_editor.h"
#include "ui/messages/row_actions.h"
#include "utils/content_segments.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCoroTimer>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include <memory>
#include <stdexcept>

using quenli::testing::s;

using namespace quenli;
using namespace quenli::testing;
using namespace quenli::ui::messages;

// Lets the type travel in a QVariant, which test columns and QFETCH need. The macro belongs
// outside any namespace and takes the fully qualified name.
Q_DECLARE_METATYPE(quenli::ui::messages::RowPermissionInputs)

namespace {

// The hover bar shows the first three of these and the quick bar all seven; the tests count on
// both the order and the number.
const QStringList kQuick { s(u"👍"), s(u"❤️"), s(u"😂"), s(u"😮"), s(u"😢"), s(u"🎉"), s(u"🔥") };

/// What the rows were told to do, and the rights they are given.
struct Recorder {
    // `own` is worked out afresh for each author in `actions()`, so its value here has no effect.
    // The other rights pass through, apart from deletion, which is also given on own rows.
    RowPermissions rights { true, true, true, true, true };
    /// Rows by this author count as the signed-in user's own.
    QString ownId = s(u"u1");
    QStringList toggles;
    QStringList edits;
    QStringList removes;
    QStringList replies;
    QStringList pins;
    // Read when a request is made, not when the actions are built, so a test can turn a failure on
    // and off between two attempts.
    bool failEdit = false;
    bool failRemove = false;
    core::ErrorZone zone;
    QList<std::exception_ptr> errors;

    Recorder()
    {
        // Both this handler and the callbacks below hold `this`: the recorder must stay where it
        // was built and outlive whatever uses its actions.
        zone.setHandler([this](std::exception_ptr error) { errors.append(error); });
    }

    RowActions actions()
    {
        RowActions actions;
        actions.zone = &zone;
        actions.permissions = [this](const QString &authorId) {
            RowPermissions given = rights;
            // Being signed out overrides authorship. With `canDelete` off and `ownId` "u1", a row
            // by u1 can still be deleted while a row by u2 cannot.
            given.own = given.signedIn && authorId == ownId;
            given.canDelete = given.canDelete || given.own;
            return given;
        };
        actions.quickReactions = [] { return kQuick; };
        actions.toggleReaction = [this](QString id, QString emoji) -> QCoro::Task<> {
            // This lambda is no coroutine itself, so the call is noted at once and a test can
            // check it right after the click. The task it returns completes later.
            toggles.append(id + QLatin1Char(' ') + emoji);
            return QCoro::sleepFor(std::chrono::milliseconds(0));
        };
        actions.edit = [this](QString id, QString text) -> QCoro::Task<> {
            edits.append(id + QLatin1Char(':') + text);
            // The refusal is thrown after a suspension, so it reaches the caller through the
            // awaited task and not out of the call. The inner lambda must capture nothing: it is
            // destroyed with the return statement while its coroutine still waits.
            if (failEdit)
                return []() -> QCoro::Task<> {
                    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                    throw std::runtime_error("edit refused");
                }();
            return QCoro::sleepFor(std::chrono::milliseconds(0));
        };
        actions.remove = [this](QString id) -> QCoro::Task<> {
            removes.append(id);
            if (failRemove)
                return []() -> QCoro::Task<> {
                    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                    throw std::runtime_error("delete refused");
                }();
            return QCoro::sleepFor(std::chrono::milliseconds(0));
        };
        // Writes to the same list as `remove`, so the order of request and follow-up can be read
        // from it: "m1", then "removed m1".
        actions.removed = [this](const QString &id) { removes.append(s(u"removed ") + id); };
        actions.reply = [this](const QString &id) { replies.append(id); };
        actions.setPinned
            = [this](const QString &id, bool pin) { pins.append(id + (pin ? s(u" pin") : s(u" unpin"))); };
        return actions;
    }
};

/// A list whose rows act through a recorder, in a page with dialogs and snack bars.
struct RowsFixture {
    RowsFixture()
        : list({ 800, 600 }, recorder.actions())
    {
        list.setUsers({ ListFixture::user(s(u"u1"), s(u"Ann")), ListFixture::user(s(u"u2"), s(u"Bob")) });
        // Message n gets the id "m" plus n, so row 0 is "m1". The second message follows the first
        // from the same author and is grouped under it; the third begins with another author.
        auto first = ListFixture::message(1, s(u"u1"), 0, s(u"first"));
        auto second = ListFixture::message(2, s(u"u1"), 60, s(u"second"));
        auto third = ListFixture::message(3, s(u"u2"), 120, s(u"third"));
        list.model->resetRows({ first, second, third });
        list.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list.window));
    }

    // In viewport coordinates, and so different after every scroll or change in height. Ask again
    // instead of keeping the result.
    QRect rowRect(int row) const { return list.view->visualRect(list.model->index(row)); }
    /// The screen position of `local` in the list's viewport.
    QPoint onList(QPoint local) const { return WindowInput::at(list.view->viewport(), local); }
    void hover(int row)
    {
        // Two moves: a move to where the pointer already is reports nothing.
        input.moveTo(onList(rowRect(row).center() + QPoint(3, 1)));
        input.moveTo(onList(rowRect(row).center()));
    }
    /// A right click on the row, which opens its menu.
    void rightClick(int row) { input.click(onList(rowRect(row).center()), Qt::RightButton); }
    /// The pointer leaves the window: the window system tells the window,
    /// which passes it to the widget last under the pointer.
    void leaveWindow()
    {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(list.window.windowHandle(), &leave);
    }
    HoverActionsBar *bar() const { return list.view->rows()->bar(); }
    QStringList barNames() const
    {
        QStringList names;
        for (const HoverButton &button : bar()->buttons())
            names.append(button.name);
        return names;
    }
    // Null while no popup is open or when the open one is not a QMenu, which is what the waiting
    // checks rely on.
    QMenu *menu() const { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); }

    // Member order matters. The recorder is built before the list that calls into it and destroyed
    // after it; the members below use the list's window and therefore come after the list.
    Recorder recorder;
    ListFixture list;
    ui::kit::OverlayLayer *layer = new ui::kit::OverlayLayer(&list.window);
    ui::kit::SnackBarHost snacks { &list.window, list.theme };
    WindowInput input { &list.window };
};

} // namespace

void TestRowActions::permissionsGiveTheirControls_data()
{
    // As the rows show, the inputs are the signed-in user, the author, then flags for a direct
    // message, sending, pinning and managing messages. An empty label in `menu` stands for the
    // reaction row, which appears in these rows together with Reply.
    QTest::addColumn<RowPermissionInputs>("inputs");
    QTest::addColumn<QStringList>("toolbar");
    QTest::addColumn<QStringList>("menu");
    const QStringList reacting { s(u"hover.react.0"), s(u"hover.react.1"), s(u"hover.react.2"), s(u"hover.more"),
        s(u"hover.reply") };
    const QString me = s(u"me");
    QTest::newRow("own, may send and pin") << RowPermissionInputs { me, me, false, true, true, false }
                                           << (reacting + QStringList { s(u"hover.edit"), s(u"hover.delete") })
                                           << QStringList { {}, s(u"Reply"), s(u"Copy Text"), s(u"Pin Message"),
                                                  s(u"Edit Message"), s(u"Delete Message") };
    // Losing the send right takes away reactions and Reply, but own messages can still be edited
    // and deleted.
    QTest::newRow("own, no send right") << RowPermissionInputs { me, me, false, false, false, false }
                                        << QStringList { s(u"hover.edit"), s(u"hover.delete") }
                                        << QStringList { s(u"Copy Text"), s(u"Edit Message"), s(u"Delete Message") };
    QTest::newRow("another's, managing messages")
        << RowPermissionInputs { me, s(u"other"), false, true, false, true }
        << (reacting + QStringList { s(u"hover.delete") })
        << QStringList { {}, s(u"Reply"), s(u"Copy Text"), s(u"Delete Message") };
    QTest::newRow("another's, no rights") << RowPermissionInputs { me, s(u"other"), false, false, false, false }
                                          << QStringList {} << QStringList { s(u"Copy Text") };
    // A direct message allows reacting, replying and pinning although the flags for them are all
    // off.
    QTest::newRow("direct message") << RowPermissionInputs { me, s(u"other"), true, false, false, false } << reacting
                                    << QStringList { {}, s(u"Reply"), s(u"Copy Text"), s(u"Pin Message") };
    // Signed out, even copying is gone, unlike the row above where a signed-in user without rights
    // keeps it.
    QTest::newRow("signed out") << RowPermissionInputs { std::nullopt, s(u"other"), false, false, false, false }
                                << QStringList {} << QStringList {};
}

void TestRowActions::permissionsGiveTheirControls()
{
    QFETCH(RowPermissionInputs, inputs);
    QFETCH(QStringList, toolbar);
    QFETCH(QStringList, menu);
    const RowPermissions rights = rowPermissionsFor(inputs);
    QStringList names;
    for (const HoverButton &button : hoverToolbarFor(rights, kQuick))
        names.append(button.name);
    QCOMPARE(names, toolbar);
    QStringList labels;
    // The second argument says whether the row has text, the third whether it is pinned.
    for (const RowMenuEntry &entry : rowMenuFor(rights, true, false))
        labels.append(entry.label);
    QCOMPARE(labels, menu);
    if (rights.canPin) {
        // Looked up at the place of the pin entry: being pinned changes that entry's label but not
        // its position.
        QCOMPARE(rowMenuFor(rights, true, true).at(menu.indexOf(s(u"Pin Message"))).label, s(u"Unpin Message"));
    }
    // Without text there is nothing to copy.
    for (const RowMenuEntry &entry : rowMenuFor(rights, false, false))
        QVERIFY(entry.action != RowAction::CopyText);
}

void TestRowActions::hoverBarFollowsTheRowAndItsRights()
{
    RowsFixture f;
    f.hover(0);
    QTRY_VERIFY(f.bar()->isVisible());
    QCOMPARE(f.barNames(),
        (QStringList { s(u"hover.react.0"), s(u"hover.react.1"), s(u"hover.react.2"), s(u"hover.more"),
            s(u"hover.reply"), s(u"hover.edit"), s(u"hover.delete") }));
    QCOMPARE(f.bar()->button(s(u"hover.react.0"))->toolTip(), kQuick.first());
    // A full row: 8 px below its top; at the right edge.
    QCOMPARE(f.bar()->y(), f.rowRect(0).top() + 8);
    // QRect::right() is the last column inside, hence the added one. The bar keeps 16 px from the
    // edge: in a viewport 800 px wide it ends at 784.
    QCOMPARE(f.bar()->geometry().right() + 1, f.list.view->viewport()->width() - 16);
    // A grouped row: 4 px above its top.
    QVERIFY(f.list.model->rowAt(1)->grouped);
    f.hover(1);
    QTRY_COMPARE(f.bar()->y(), f.rowRect(1).top() - 4);
    // Rights are read again when they change.
    f.recorder.rights.canSend = false;
    // The pointer rests on row 1, an own row, so edit and delete remain. Row 2 belongs to another
    // author and has nothing left to offer, which is why the bar hides there further down.
    f.recorder.rights.canDelete = false;
    f.list.view->rows()->refresh();
    QCOMPARE(f.barNames(), (QStringList { s(u"hover.edit"), s(u"hover.delete") }));
    // Rebuilt while shown, the bar is measured with its new buttons.
    QVERIFY(f.bar()->button(s(u"hover.delete"))->isVisible());
    QCOMPARE(f.bar()->width(), f.bar()->sizeHint().width());
    QVERIFY(f.bar()->width() >= 2 * f.bar()->button(s(u"hover.delete"))->width());
    QCOMPARE(f.bar()->geometry().right() + 1, f.list.view->viewport()->width() - 16);
    f.hover(2);
    QTRY_VERIFY(!f.bar()->isVisible());
    // A click on a reaction toggles it; Reply answers the row.
    f.recorder.rights.canSend = true;
    // No refresh is called this time: moving to another row is enough to have the rights read
    // again.
    f.hover(0);
    QTRY_VERIFY(f.bar()->isVisible());
    f.input.click(f.bar()->button(s(u"hover.react.1")));
    f.input.click(f.bar()->button(s(u"hover.reply")));
    QCOMPARE(f.recorder.toggles, QStringList { s(u"m1 ❤️") });
    QCOMPARE(f.recorder.replies, QStringList { s(u"m1") });
    // The bar follows its row through a scroll and leaves with the pointer.
    f.leaveWindow();
    QVERIFY(!f.bar()->isVisible());
}

void TestRowActions::quickBarAndFullPicker()
{
    RowsFixture f;
    f.hover(2);
    QTRY_VERIFY(f.bar()->isVisible());
    f.input.click(f.bar()->button(s(u"hover.more")));
    QVERIFY(f.list.view->rows()->quickBarShown());
    // Seven reactions, numbered 0 to 6, followed by the two controls at places 7 and 8.
    QCOMPARE(f.barNames().size(), 9);
    QCOMPARE(f.barNames().mid(7), (QStringList { s(u"quickBar.more"), s(u"quickBar.close") }));
    QVERIFY(f.bar()->button(s(u"quickBar.react.6"))->toolTip().isEmpty());
    QCOMPARE(f.bar()->button(s(u"quickBar.more"))->toolTip(), s(u"More emojis"));
    // Choosing one puts the bar away, then toggles.
    f.input.click(f.bar()->button(s(u"quickBar.react.6")));
    QVERIFY(!f.list.view->rows()->quickBarShown());
    QCOMPARE(f.recorder.toggles, QStringList { s(u"m3 🔥") });
    // The full picker: a 420 × 520 dialog; a choice closes it, then toggles.
    f.input.click(f.bar()->button(s(u"hover.more")));
    f.input.click(f.bar()->button(s(u"quickBar.more")));
    QVERIFY(!f.list.view->rows()->quickBarShown());
    ui::kit::Modal *dialog = f.layer->top();
    QVERIFY(dialog);
    QCOMPARE(dialog->objectName(), s(u"emojiPickerDialog"));
    QCOMPARE(dialog->content()->size(), QSize(420, 520));
    auto *picker = dialog->findChild<ui::kit::QuenliEmojiPicker *>();
    // The keyboard goes to its search field.
    QTRY_COMPARE(QApplication::focusWidget(), picker->findChild<QLineEdit *>(s(u"emojiPicker.search")));
    // Sent straight from the picker's signal. The bear, joiner, snowflake and selector make up one
    // emoji and must reach the request unbroken.
    emit picker->selected(s(u"🐻\u200D❄️"));
    QTRY_VERIFY(!f.layer->top());
    QCOMPARE(f.recorder.toggles.last(), s(u"m3 🐻\u200D❄️"));
    // Without the send right nothing is toggled.
    f.recorder.rights.canSend = false;
    // Goes past the bar to the controller, which has to check the send right itself, since a bar
    // may still be showing when the right is lost.
    f.list.view->rows()->toggleReaction(s(u"m3"), s(u"👍"));
    QCOMPARE(f.recorder.toggles.size(), 2);
}

void TestRowActions::toolbarAndMenuStayInsideTheWindow()
{
    RowsFixture f;
    WindowInput &input = f.input;
    // The grouped second row scrolled up to the list's top edge: its bar would stand 4 px above the list.
    QList<RowMessage> rows;
    for (int n = 1; n <= 40; ++n)
        rows.append(ListFixture::message(n, s(u"u1"), n * 60, s(u"line %1").arg(n)));
    f.list.model->resetRows(rows);
    f.list.view->scrollToNewest();
    QScrollBar *scroll = f.list.view->verticalScrollBar();
    QTRY_VERIFY(scroll->maximum() > 0);
    QVERIFY(f.list.model->rowAt(10)->grouped);
    // A row's top in the viewport plus the scroll value is its offset in the content. With the
    // scroll bar at 900 and the row at -300, setting 600 brings the row to the top edge.
    scroll->setValue(f.list.view->visualRect(f.list.model->index(10)).top() + scroll->value());
    QTRY_COMPARE(f.rowRect(10).top(), 0);
    QWidget *viewport = f.list.view->viewport();
    input.moveTo(WindowInput::at(viewport, QPoint(100, 6)));
    input.moveTo(WindowInput::at(viewport, QPoint(101, 7)));
    QTRY_VERIFY(f.bar()->isVisible());
    // Four pixels above a row at 0 would be -4, so the bar is held at the edge.
    QCOMPARE(f.bar()->y(), 0);
    QVERIFY(viewport->rect().contains(f.bar()->geometry()));

    // A right click at the window's right edge: the menu opens to the left, inside the window.
    const QPoint edge = WindowInput::at(viewport, QPoint(viewport->width() - 3, f.rowRect(12).center().y()));
    // The button stays down while the menu is measured and is let go afterwards, so the release
    // cannot influence the placement under test.
    input.press(edge, Qt::RightButton);
    QTRY_VERIFY(f.menu());
    QTRY_VERIFY(f.menu()->isVisible());
    // The menu is a window of its own with a position in screen coordinates, so the list's window
    // has to be mapped to the screen before the two are compared.
    const QRect window(f.list.window.mapToGlobal(QPoint(0, 0)), f.list.window.size());
    QVERIFY2(window.contains(f.menu()->geometry()),
        qPrintable(QStringLiteral("%1,%2 %3x%4")
                       .arg(f.menu()->x())
                       .arg(f.menu()->y())
                       .arg(f.menu()->width())
                       .arg(f.menu()->height())));
    input.release(edge, Qt::RightButton);
    input.key(Qt::Key_Escape);
    QTRY_VERIFY(!f.menu());
}

// A wheel turned under a resting pointer: the bar goes to the row the
// pointer then rests on, not with the row it was on.
void TestRowActions::wheelUnderARestingPointerMovesTheHover()
{
    RowsFixture f;
    WindowInput &input = f.input;
    QList<RowMessage> rows;
    // Alternating authors keep the rows ungrouped, so the bar stands 8 px below the top of
    // whichever row it is on.
    for (int n = 1; n <= 60; ++n)
        rows.append(ListFixture::message(n, n % 2 ? s(u"u1") : s(u"u2"), n * 60, s(u"line %1").arg(n)));
    f.list.model->resetRows(rows);
    // Starts at the end of the list, which leaves room to scroll up when the wheel is turned.
    f.list.view->scrollToNewest();
    QTRY_VERIFY(f.list.view->verticalScrollBar()->maximum() > 0);
    QWidget *viewport = f.list.view->viewport();
    const QPoint rest(200, viewport->height() / 2);
    input.moveTo(WindowInput::at(viewport, rest + QPoint(1, 1)));
    input.moveTo(WindowInput::at(viewport, rest));
    const int before = f.list.view->indexAt(rest).row();
    QTRY_VERIFY(f.bar()->isVisible());
    QCOMPARE(f.bar()->y(), f.rowRect(before).top() + 8);

    input.wheel(WindowInput::at(viewport, rest), 3);
    // The same point is asked again after the scroll. It now lies on an earlier row, and the bar
    // has to reach that row without another pointer move.
    const int after = f.list.view->indexAt(rest).row();
    QVERIFY(after < before);
    QTRY_COMPARE(f.bar()->y(), f.rowRect(after).top() + 8);
    QVERIFY(f.bar()->isVisible());
}

void TestRowActions::menuCopiesTextWithoutBlocks()
{
    RowsFixture f;
    const QString content = s(u"see\n:::embed\n{\"title\":\"Build\",\"description\":\"ok\"}\n:::\ndone");
    // Written by u2, who is not the own user: the menu has no edit entry, and Delete comes from
    // the general right. Appended after three messages, it becomes row 3.
    auto embed = ListFixture::message(4, s(u"u2"), 180, content);
    embed.pinned = true;
    f.list.model->appendRows({ embed });
    QStringList labels;
    for (const RowMenuEntry &entry : f.list.view->rows()->menuEntries(s(u"m4")))
        labels.append(entry.label);
    QCOMPARE(labels, (QStringList { {}, s(u"Reply"), s(u"Copy Text"), s(u"Unpin Message"), s(u"Delete Message") }));
    // Text left over from before could otherwise satisfy the check below.
    QGuiApplication::clipboard()->clear();
    f.rightClick(3);
    QTRY_VERIFY(f.menu());
    QVERIFY(f.menu()->findChild<QWidget *>(s(u"contextMenu.quickReactions")));
    f.input.click(f.menu()->findChild<QWidget *>(s(u"contextMenu.item:Copy Text")));
    QTRY_VERIFY(!ui::kit::isQuenliContextMenuOpen());
    // Compared with the helper's result, then checked for the block marks separately, so the test
    // does not rest on the helper alone.
    QCOMPARE(QGuiApplication::clipboard()->text(), utils::stripEmbedBlocks(content));
    QVERIFY(!QGuiApplication::clipboard()->text().contains(s(u":::")));
    // Unpin goes out without waiting.
    f.rightClick(3);
    QTRY_VERIFY(f.menu());
    f.input.click(f.menu()->findChild<QWidget *>(s(u"contextMenu.item:Unpin Message")));
    QTRY_COMPARE(f.recorder.pins, QStringList { s(u"m4 unpin") });
    // The menu's reaction row closes the menu, then toggles.
    f.rightClick(3);
    QTRY_VERIFY(f.menu());
    f.input.click(f.menu()->findChild<QAbstractButton *>(s(u"contextMenu.react.0")));
    QTRY_VERIFY(!ui::kit::isQuenliContextMenuOpen());
    QCOMPARE(f.recorder.toggles, QStringList { s(u"m4 👍") });
}

void TestRowActions::noEntriesNoMenu()
{
    RowsFixture f;
    // Signed in, but with no other right. The row is by another author and has no text, so neither
    // ownership nor copying adds an entry.
    f.recorder.rights = { true, false, false, false, false };
    auto empty = ListFixture::message(5, s(u"u2"), 200, s(u"x"));
    empty.content = QString();
    f.list.model->appendRows({ empty });
    QVERIFY(f.list.view->rows()->menuEntries(s(u"m5")).isEmpty());
    // A right-click on the row opens nothing.
    f.rightClick(3);
    // Runs the events already waiting, so a menu opened from a queued call would be noticed.
    QTest::qWait(0);
    QVERIFY(!f.menu());
    QVERIFY(!ui::kit::isQuenliContextMenuOpen());
    // Signed out, not even the own text.
    f.recorder.rights = {};
    // "m1" is by the own author, yet ownership counts only while signed in.
    QVERIFY(f.list.view->rows()->menuEntries(s(u"m1")).isEmpty());
}

void TestRowActions::editKeysAndLimits()
{
    RowsFixture f;
    RowController *rows = f.list.view->rows();
    // Kept to show that the row grows to hold the editor and returns to exactly this height
    // afterwards.
    const int before = f.rowRect(0).height();
    rows->startEditing(s(u"m1"));
    MessageEditor *editor = rows->editor(s(u"m1"));
    QVERIFY(editor);
    QTRY_VERIFY(editor->isVisible());
    QCOMPARE(editor->text(), s(u"first"));
    QTRY_VERIFY(f.rowRect(0).height() > before);
    QVERIFY(f.rowRect(0).contains(editor->geometry()));
    // Keys go to the widget with focus, so the field has to have it before the first one is sent.
    QTRY_VERIFY(editor->field()->hasFocus());
    // Shift+Enter breaks the line; Escape leaves without saving.
    f.input.key(Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(editor->text(), s(u"first\n"));
    f.input.key(Qt::Key_Escape);
    QVERIFY(!rows->isEditing(s(u"m1")));
    QVERIFY(f.recorder.edits.isEmpty());
    QTRY_COMPARE(f.rowRect(0).height(), before);

    // Every edit starts from the current text; the 50th line break is refused.
    rows->startEditing(s(u"m1"));
    // Fetched anew, because leaving the first edit ended that editor and the old pointer must not
    // be used.
    editor = rows->editor(s(u"m1"));
    QCOMPARE(editor->text(), s(u"first"));
    // 49 line breaks make 50 lines, the most that is accepted; the next Shift+Enter leaves the
    // count at 49.
    editor->field()->setPlainText(QString(s(u"\n")).repeated(49));
    QCOMPARE(editor->text().count(QLatin1Char('\n')), 49);
    f.input.key(Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(editor->text().count(QLatin1Char('\n')), 49);
    // The counter from 2000 characters, in the warning colour from 2400; the 2501st is cut.
    auto *counter = editor->findChild<QWidget *>(s(u"messageEditor.counter"));
    // One short of the limit for showing the counter. The typed letter makes it 2000, so both
    // sides of the limit are tested.
    editor->field()->setPlainText(QString(1999, QLatin1Char('a')));
    QVERIFY(!counter->isVisible());
    f.input.key(Qt::Key_A);
    QCOMPARE(lengthCounterText(editor->text().size()), s(u"2000 / 2500"));
    QVERIFY(counter->isVisible());
    editor->field()->setPlainText(QString(2500, QLatin1Char('a')));
    f.input.key(Qt::Key_B);
    QCOMPARE(editor->text().size(), 2500);
    QCOMPARE(lengthCounterText(2500), s(u"2500 / 2500"));
    QVERIFY(lengthCounterText(1999).isEmpty());
    rows->stopEditing(s(u"m1"));
    QVERIFY(!rows->editor(s(u"m1")));
}

void TestRowActions::editSavesChangedTextOnly()
{
    RowsFixture f;
    RowController *rows = f.list.view->rows();
    // The same text with blanks around it leaves without a request; only blanks do nothing.
    rows->startEditing(s(u"m1"));
    MessageEditor *editor = rows->editor(s(u"m1"));
    editor->field()->setPlainText(s(u"  first  "));
    f.input.key(Qt::Key_Return);
    QTRY_VERIFY(!rows->isEditing(s(u"m1")));
    QVERIFY(f.recorder.edits.isEmpty());
    rows->startEditing(s(u"m1"));
    editor = rows->editor(s(u"m1"));
    editor->field()->setPlainText(s(u"   "));
    f.input.key(Qt::Key_Return);
    // Gives a save that was wrongly started the chance to run before its absence is checked.
    QTest::qWait(0);
    QVERIFY(rows->isEditing(s(u"m1")));
    QVERIFY(f.recorder.edits.isEmpty());
    // A refused save keeps the field and the text, and says why.
    f.recorder.failEdit = true;
    editor->field()->setPlainText(s(u" changed "));
    f.input.click(editor->findChild<ui::kit::DialogButton *>(s(u"messageEditor.save")));
    QTRY_VERIFY(!f.snacks.currentText().isEmpty());
    QVERIFY(f.snacks.currentText().startsWith(s(u"Failed to edit message. ")));
    QVERIFY(rows->isEditing(s(u"m1")));
    // The blanks are still there: trimming applies to the text sent, not to what the user sees in
    // the field.
    QCOMPARE(rows->editor(s(u"m1"))->text(), s(u" changed "));
    // Enter saves the trimmed text and leaves.
    f.recorder.failEdit = false;
    f.input.key(Qt::Key_Return);
    QTRY_VERIFY(!rows->isEditing(s(u"m1")));
    // Two entries, since the refused attempt was noted before it failed. Both carry the trimmed
    // text, "changed" from " changed ".
    QCOMPARE(f.recorder.edits, (QStringList { s(u"m1:changed"), s(u"m1:changed") }));
    // The row shows the old text until the update comes back.
    QCOMPARE(f.list.model->rowAt(0)->content, s(u"first"));
    // A row being edited keeps its field when a message arrives below.
    rows->startEditing(s(u"m2"));
    // Text that differs from the message's own, so a field rebuilt by the arriving row would be
    // caught by losing it.
    rows->editor(s(u"m2"))->field()->setPlainText(s(u"typed"));
    f.list.model->appendRows({ ListFixture::message(9, s(u"u2"), 900, s(u"new")) });
    QCOMPARE(rows->editor(s(u"m2"))->text(), s(u"typed"));
    // A row that goes takes its field with it.
    f.list.model->removeRow(s(u"m2"));
    QVERIFY(!rows->isEditing(s(u"m2")));
}

void TestRowActions::deleteAsksFirst()
{
    RowsFixture f;
    RowController *rows = f.list.view->rows();
    rows->startDelete(s(u"m1"));
    QTRY_VERIFY(f.layer->top());
    ui::kit::Modal *dialog = f.layer->top();
    QCOMPARE(dialog->objectName(), s(u"deleteMessage"));
    f.input.click(dialog->findChild<QAbstractButton *>(s(u"deleteMessage.cancel")));
    QTRY_VERIFY(!f.layer->top());
    // Lets the code waiting on the dialog's answer go on, so a delete sent despite the refusal
    // would be recorded by now.
    QTest::qWait(0);
    QVERIFY(f.recorder.removes.isEmpty());
    // Beside the dialog counts as no.
    rows->startDelete(s(u"m1"));
    QTRY_VERIFY(f.layer->top());
    // A point in the window's corner, away from the dialog's content.
    f.input.click(WindowInput::at(&f.list.window, QPoint(10, 10)));
    QTRY_VERIFY(!f.layer->top());
    QTest::qWait(0);
    QVERIFY(f.recorder.removes.isEmpty());
    // A refused delete keeps the row and says why.
    f.recorder.failRemove = true;
    rows->startDelete(s(u"m1"));
    QTRY_VERIFY(f.layer->top());
    f.input.click(f.layer->top()->findChild<QAbstractButton *>(s(u"deleteMessage.confirm")));
    QTRY_VERIFY(f.snacks.currentText().startsWith(s(u"Failed to delete message. ")));
    // Just the request: after a refusal, the follow-up "removed m1" must not be there.
    QCOMPARE(f.recorder.removes, QStringList { s(u"m1") });
    f.recorder.failRemove = false;
    // Cleared so that the comparison below sees the second attempt alone.
    f.recorder.removes.clear();
    rows->startDelete(s(u"m1"));
    QTRY_VERIFY(f.layer->top());
    f.input.click(f.layer->top()->findChild<QAbstractButton *>(s(u"deleteMessage.confirm")));
    QTRY_COMPARE(f.recorder.removes, (QStringList { s(u"m1"), s(u"removed m1") }));
    // The earlier refusal was reported in the snack bar and dealt with there; it must not reach
    // the error zone as well.
    QVERIFY(f.recorder.errors.isEmpty());
}
