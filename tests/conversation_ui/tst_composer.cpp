/*
 * Drives a real composer in a window of its own with simulated keys and clicks, and checks its
 * text, popups, files, focus and sends. Each test builds a ComposerFixture, whose actions record
 * what the composer asks for instead of reaching a server. Enter leads to prepare, which notes the
 * trimmed text and returns a job, then to deliver, which notes the job and may wait on the gate or
 * throw. Drafts belong to the fixture, so they pass from one composer to the next when open()
 * replaces it. A test that holds sends must set holdSends before Enter and emit the gate's signal
 * after it.
 */
#include "tst_composer.h"

#include "config/theme_manager.h"
#include "config/theme_mode.h"
#include "core/error_zone.h"
#include "core/errors.h"
#include "core/preferences.h"
#include "list_fixture.h"
#include "support/text.h"
#include "support/window_input.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/messages/attachment_strip.h"
#include "ui/messages/completion_popups.h"
#include "ui/messages/composer.h"
#include "ui/messages/composer_text_edit.h"
#include "ui/messages/reply_preview.h"
#include "utils/friendly_error.h"

#include <QCoroSignal>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using quenli::testing::s;
using namespace quenli;
using namespace quenli::ui::messages;

namespace {

/// Opens when the test says so: a send waits on it.
class Gate final : public QObject {
    Q_OBJECT
signals:
    // A signal is not remembered: an emission reaches only a send already waiting on it. Tests
    // therefore press Enter first and emit afterwards, once for each held send.
    void opened();
};

/// A composer at the foot of a window of its own, over recording actions.
struct ComposerFixture {
    // The initialisers run in the order the members are declared, not the order written here.
    // Preferences needs the path of the temporary directory, the theme needs the mode, and the
    // zone's callback writes to errors, so moving those fields can break construction.
    explicit ComposerFixture(CompletionMode mode = CompletionMode::Channel)
        : preferences(dir.filePath(s(u"p.json")))
        , themeMode(preferences)
        , theme(themeMode, nullptr, std::chrono::milliseconds(0))
        , zone([this](std::exception_ptr error) { errors.append(error); })
    {
        auto *snacks = new ui::kit::SnackBarHost(&window, theme);
        // snack() finds the host by this name, so it must be set before a test reads a message.
        snacks->setObjectName(ui::kit::SnackBarHost::kRootName);
        // Stands in for the check before a send and accepts everything, so prepared shows exactly
        // which Enters got as far as sending. The job's unsentText is the trimmed text, which is
        // why a failed "  hello  " comes back as "hello".
        actions.prepare = [this](QString trimmed, QList<flows::PendingFile> files) -> std::optional<flows::SendJob> {
            prepared.append(trimmed);
            flows::SendJob job;
            job.content = trimmed;
            job.files = files;
            job.unsentText = trimmed;
            return job;
        };
        actions.deliver
            = [this](flows::SendJob job, flows::UploadProgress) -> QCoro::Task<> { return deliver(std::move(job)); };
        actions.cancelReply = [this] { ++replyCancels; };
        // Calls back at once with whatever the test put in picked, with no dialog, so the tiles
        // can be checked on the line after pickFiles().
        actions.pickFiles = [this](std::function<void(PickedFiles)> done) { done(picked); };
        auto *column = new QVBoxLayout(&window);
        // The stretch takes the spare height and keeps the composer at the bottom, which leaves
        // room above the input for the popups.
        column->addStretch(1);
        window.resize(700, 500);
        open(flows::DraftKey { mode == CompletionMode::Channel ? flows::DraftKey::Kind::Channel
                                                               : flows::DraftKey::Kind::Direct,
                 s(u"c1") },
            mode);
        window.show();
        window.activateWindow();
        // A widget has focus only in an active window, so the window is shown and activated before
        // the input is focused. A timeout here only warns; tests that check focus then fail on
        // their own.
        if (!QTest::qWaitForWindowActive(&window))
            qWarning("the test window did not become active");
        composer->input()->setFocus();
    }

    /// A new composer for `key` in place of the last one, as the dashboard builds one per conversation.
    void open(const flows::DraftKey &key, CompletionMode mode = CompletionMode::Channel)
    {
        // The old composer is destroyed at once, not later, so the new one finds the drafts as the
        // old one left them. On the first call the pointer is null and the delete does nothing;
        // the layout then makes the window the new composer's parent.
        delete composer.data();
        composer = new Composer(theme, zone, mode, actions, { drafts, key }, nullptr);
        window.layout()->addWidget(composer);
    }

    // The job is taken by value so that it lives in the coroutine frame while the send is held. It
    // is recorded before the wait, so delivered grows as soon as Enter is pressed, whereas
    // failSends is read after the wait and decides how a held send ends.
    QCoro::Task<> deliver(flows::SendJob job)
    {
        delivered.append(job);
        if (holdSends)
            co_await qCoro(&gate, &Gate::opened);
        if (failSends)
            throw core::PlainError(s(u"The message was refused."));
    }

    // Asks the current composer each time. A pointer kept from an earlier call dangles once open()
    // has replaced the composer.
    ComposerTextEdit *input() const { return composer->input(); }
    // QTest sends these keys straight to the input, whether or not it has focus. Tests about where
    // the keyboard goes use WindowInput on the window instead.
    void type(const QString &text) { QTest::keyClicks(input(), text); }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(input(), key, modifiers); }
    /// The input field's top-left corner in window coordinates.
    QPoint inputTopLeft() const { return composer->field()->mapTo(&window, QPoint(0, 0)); }
    QString snack() const
    {
        return window.findChild<ui::kit::SnackBarHost *>(ui::kit::SnackBarHost::kRootName)->currentText();
    }
    // Clicks the child widget under the middle of the row, as a real mouse would, with the point
    // converted from the popup's coordinates to that child's. A row with nothing under its middle
    // fails the check.
    void clickRow(CompletionPopup *popup, int row)
    {
        const QPoint at = popup->rowRect(row).center();
        QWidget *target = popup->childAt(at);
        QVERIFY(target);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(popup, at));
    }

    // Declared first and so destroyed last: the directory has to outlast the preferences that keep
    // their file in it.
    QTemporaryDir dir;
    core::Preferences preferences;
    config::ThemeModeNotifier themeMode;
    config::ThemeManager theme;
    QList<std::exception_ptr> errors;
    core::ErrorZone zone;
    QWidget window;
    ComposerActions actions;
    // Shared with each composer that open() builds, so text and files are still here when a
    // composer has been deleted, even with its send on the way.
    std::shared_ptr<flows::ComposerDrafts> drafts = std::make_shared<flows::ComposerDrafts>();
    // Turns null by itself when the composer is deleted, also when the window deletes it as its
    // child.
    QPointer<Composer> composer;
    QStringList prepared;
    QList<flows::SendJob> delivered;
    int replyCancels = 0;
    PickedFiles picked;
    Gate gate;
    bool holdSends = false;
    bool failSends = false;
};

// Only the nested username is filled in, so the tests match and complete members by that name
// alone.
QJsonObject member(const QString &username)
{
    return QJsonObject { { s(u"users"), QJsonObject { { s(u"username"), username } } } };
}

// The order counts, since tests click rows by index: row 1 is bob among the members and ban among
// the commands. "deploy" has an argument hint and "ban" has none, which covers both ways a command
// treats mentions in its arguments. Resetting commands afterwards stands for a list that has not
// loaded yet.
CompletionSources membersAndCommands(bool everyone)
{
    CompletionSources sources;
    for (const QString &name : { s(u"alice"), s(u"bob"), s(u"erin") })
        sources.members.append(member(name));
    sources.mayMentionEveryone = everyone;
    sources.commands = QList<models::SlashCommand> { { s(u"x"), s(u"deploy"), s(u"Ships it"), s(u"<env>") },
        { s(u"x"), s(u"ban"), s(u"Bans"), std::nullopt } };
    return sources;
}

} // namespace

void TestComposer::mentionPopupFloatsAboveTheInputAndNeverTakesFocus()
{
    ComposerFixture f;
    f.composer->setCompletionSources(membersAndCommands(false));
    f.type(s(u"hi @"));
    MentionPopup *popup = f.composer->mentionPopup();
    QVERIFY(popup->isVisible());
    // As a child of the window, the popup has its geometry in the same coordinates as
    // inputTopLeft(). It also means that hiding the composer does not hide it by itself, which is
    // checked further down.
    QCOMPARE(popup->parentWidget(), &f.window);
    QCOMPARE(popup->rowCount(), 3);
    QCOMPARE(popup->width(), 300);
    // Bottom-left corner 8 pixels above the input's top-left corner.
    QCOMPARE(popup->geometry().left(), f.inputTopLeft().x());
    // QRect::bottom() is top + height - 1, hence the added 1. With the input at y 400, a popup 100
    // high starts at 292: bottom() is 391, and its edge at 392 is 8 pixels above the input.
    QCOMPARE(popup->geometry().bottom() + 1, f.inputTopLeft().y() - 8);

    // More text above the input moves the input, and the popup with it.
    f.composer->setModel({ s(u"Message #x"), true, true, ReplyBarModel { s(u"Bob"), s(u"earlier") } });
    // Retried because the layout moves the input only when events run. Both sides are read again
    // on each try, so the popup is compared with where the input is by then.
    QTRY_COMPARE(popup->geometry().bottom() + 1, f.inputTopLeft().y() - 8);

    // A click chooses without taking the focus from the input.
    f.clickRow(popup, 1);
    QCOMPARE(f.input()->toPlainText(), s(u"hi @bob "));
    // "hi " is 3 characters, "@bob" 4 and the added space 1, so the cursor stands at 8, after the
    // space and ready for the next word.
    QCOMPARE(f.input()->textCursor().position(), 8);
    QVERIFY(f.input()->hasFocus());
    QVERIFY(!popup->isVisible());
    QVERIFY(!f.composer->completion().mentionQuery);

    // Hidden with the composer, back with it.
    f.type(s(u"@a"));
    QVERIFY(popup->isVisible());
    f.composer->hide();
    QVERIFY(!popup->isVisible());
    f.composer->show();
    // The query outlives the hiding: the popup returns without another key being typed.
    QVERIFY(popup->isVisible());
    // Enter only closes it.
    f.input()->setFocus();
    f.press(Qt::Key_Return);
    QVERIFY(!popup->isVisible());
    QVERIFY(f.prepared.isEmpty());
    QCOMPARE(f.input()->toPlainText(), s(u"hi @bob @a"));
}

void TestComposer::tabCompletesTheHighlightedMention()
{
    ComposerFixture f;
    f.composer->setCompletionSources(membersAndCommands(true));
    // "everyone" leads whenever it matches, also before a member named with e.
    f.type(s(u"@e"));
    // Both "everyone" and "erin" match "e"; the highlight starts on the first row, so this also
    // checks the order.
    QCOMPARE(f.composer->highlightedMention()->username, s(u"everyone"));
    f.press(Qt::Key_Tab);
    QCOMPARE(f.input()->toPlainText(), s(u"@everyone "));
    // Tab would normally move the focus to the next widget. Focus still being here shows that the
    // composer used the key up.
    QVERIFY(f.input()->hasFocus());
    // Without the right, the first member matching.
    f.composer->setCompletionSources(membersAndCommands(false));
    f.type(s(u"@er"));
    f.press(Qt::Key_Tab);
    QCOMPARE(f.input()->toPlainText(), s(u"@everyone @erin "));
    // Tab with nothing to complete types nothing.
    f.type(s(u"@zz"));
    f.press(Qt::Key_Tab);
    // Neither a tab character nor a lost mention: with no match the text stays as typed.
    QCOMPARE(f.input()->toPlainText(), s(u"@everyone @erin @zz"));
}

void TestComposer::slashPopupCompletesThenSends()
{
    ComposerFixture f;
    f.composer->setCompletionSources(membersAndCommands(true));
    f.type(s(u"/de"));
    SlashPopup *popup = f.composer->slashPopup();
    QVERIFY(popup->isVisible());
    QCOMPARE(popup->rowCount(), 1);
    QCOMPARE(popup->width(), 360);
    QCOMPARE(popup->geometry().bottom() + 1, f.inputTopLeft().y() - 8);
    // Enter on a prefix completes and sends nothing.
    f.press(Qt::Key_Return);
    // "/de" is not yet the whole name, so Enter fills in "/deploy " with a space for the
    // arguments. Sending takes another Enter.
    QCOMPARE(f.input()->toPlainText(), s(u"/deploy "));
    QVERIFY(f.prepared.isEmpty());
    QVERIFY(!popup->isVisible());
    ArgsHintBar *hint = f.composer->argsHintBar();
    QVERIFY(hint->isVisible());
    QCOMPARE(hint->command()->command, s(u"deploy"));
    // A command with a hint opens no mention popup in its arguments.
    f.type(s(u"@a"));
    QVERIFY(!f.composer->mentionPopup()->isVisible());
    f.press(Qt::Key_Return);
    // With no mention popup open, a single Enter sends. Had "@a" opened one, this Enter would
    // merely have closed it and prepared would still be empty.
    QCOMPARE(f.prepared, QStringList { s(u"/deploy @a") });
    // The emptied input closes the hint.
    QVERIFY(!hint->isVisible());

    // The full name in other letter case: Enter closes the popup and sends at once.
    f.type(s(u"/BAN"));
    QVERIFY(popup->isVisible());
    f.press(Qt::Key_Return);
    // The name is matched without regard to case but sent as typed, not rewritten to "/ban ".
    // holdSends is off, so the earlier send does not block this one.
    QCOMPARE(f.prepared.last(), s(u"/BAN"));
    QVERIFY(!popup->isVisible());

    // A click on a row completes too; a command without a hint lets mentions open.
    f.type(s(u"/"));
    QCOMPARE(popup->rowCount(), 2);
    // A bare slash lists both commands in source order, so row 1 is ban.
    f.clickRow(popup, 1);
    QCOMPARE(f.input()->toPlainText(), s(u"/ban "));
    QVERIFY(!hint->isVisible());
    f.type(s(u"@a"));
    QVERIFY(f.composer->mentionPopup()->isVisible());
}

void TestComposer::slashPopupWhileCommandsLoad()
{
    ComposerFixture f;
    CompletionSources loading = membersAndCommands(false);
    loading.commands.reset();
    f.composer->setCompletionSources(loading);
    f.type(s(u"/"));
    // The query and the popup are separate states: the slash is recognised, but there are no rows
    // to show until the commands arrive.
    QVERIFY(f.composer->completion().slashQuery);
    QVERIFY(!f.composer->slashPopup()->isVisible());
    // Nothing highlighted: Enter only closes the popup.
    f.press(Qt::Key_Return);
    // Enter drops the query and leaves the "/" in the input, so the "d" typed next makes "/d" and
    // opens a new query.
    QVERIFY(!f.composer->completion().slashQuery);
    QVERIFY(f.prepared.isEmpty());
    // The list arrives while the popup is open: it follows at once.
    f.type(s(u"d"));
    QVERIFY(!f.composer->slashPopup()->isVisible());
    // No key is pressed here: new sources are matched against the open query "d", which finds
    // deploy and highlights it.
    f.composer->setCompletionSources(membersAndCommands(false));
    QVERIFY(f.composer->slashPopup()->isVisible());
    QCOMPARE(f.composer->highlightedCommand()->command, s(u"deploy"));
}

void TestComposer::lineBreakAndLengthLimits()
{
    ComposerFixture f;
    ComposerTextEdit *input = f.input();
    // Too many line breaks refuse the whole insert, unlike too many characters, which are cut. 50
    // breaks leave the input empty, while 49, making 50 lines, go in.
    input->insertPlainText(QString(50, QLatin1Char('\n')));
    QCOMPARE(input->toPlainText(), QString());
    input->insertPlainText(QString(49, QLatin1Char('\n')));
    QCOMPARE(input->toPlainText().count(u'\n'), 49);
    // The 50th, typed, is refused too.
    f.press(Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(input->toPlainText().count(u'\n'), 49);
    input->clear();
    // A longer paste keeps its start, up to 2500 characters as seen: an emoji is one.
    input->insertPlainText(QString(2499, QLatin1Char('a')) + s(u"😀 tail"));
    QCOMPARE(input->toPlainText(), QString(2499, QLatin1Char('a')) + s(u"😀"));
    QCOMPARE(f.composer->counter()->text(), s(u"2500 / 2500"));
    QVERIFY(f.composer->counter()->isVisible());
    input->clear();
    // Nor more code points than the backend stores: 1142 families of seven.
    const QString family = s(u"👨‍👩‍👧‍👦");
    // Each family is one character as seen but seven code points: four people and three joiners.
    // 2000 of them pass the limit of 2500, so the second limit cuts: 1142 make 7994 code points
    // and 1143 would make 8001. The cut falls between families, never inside one.
    input->insertPlainText(family.repeated(2000));
    QCOMPARE(input->toPlainText(), family.repeated(1142));
    input->clear();
    QVERIFY(!f.composer->counter()->isVisible());
    // Shift+Enter breaks the line; Enter on an empty input sends nothing.
    f.type(s(u"a"));
    f.press(Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(input->toPlainText(), s(u"a\n"));
    input->clear();
    f.press(Qt::Key_Return);
    QVERIFY(f.prepared.isEmpty());
    QCOMPARE(input->toPlainText(), QString());
}

void TestComposer::failedSendPutsTextAndFilesBack()
{
    ComposerFixture f;
    f.picked.files
        = { { testing::pngOf({ 40, 30 }), s(u"a.png"), s(u"image") }, { QByteArray("%PDF"), s(u"b.pdf"), s(u"file") } };
    f.composer->pickFiles();
    QCOMPARE(f.composer->attachmentStrip()->tileCount(), 2);
    QVERIFY(f.composer->attachmentStrip()->isVisible());
    f.type(s(u"  hello  "));
    // Held first and failing later, so the test can look at the composer while the send is under
    // way and again after the refusal.
    f.holdSends = true;
    f.failSends = true;
    f.press(Qt::Key_Return);
    QCOMPARE(f.prepared, QStringList { s(u"hello") });
    QCOMPARE(f.delivered.size(), 1);
    QCOMPARE(f.delivered.first().files.size(), 2);
    // The input and the strip empty as soon as the send starts, not when it ends, which lets the
    // user write the next message meanwhile.
    QVERIFY(f.composer->isSending());
    QCOMPARE(f.input()->toPlainText(), QString());
    QVERIFY(!f.composer->attachmentStrip()->isVisible());
    QVERIFY(!f.composer->attachButton()->isEnabled());
    QVERIFY(f.composer->progress()->isVisible());

    // Typing goes on while it is on its way; Enter sends nothing more.
    f.type(s(u"more"));
    // A second Enter during a send delivers nothing and keeps "more" in the input.
    f.press(Qt::Key_Return);
    QCOMPARE(f.delivered.size(), 1);
    // Focus is taken away on purpose, so that finding it on the input at the end proves the
    // failure gave it back.
    f.input()->clearFocus();

    emit f.gate.opened();
    QTRY_VERIFY(!f.composer->isSending());
    // The unsent text first, what was typed meanwhile after it.
    QCOMPARE(f.input()->toPlainText(), s(u"hello\nmore"));
    QCOMPARE(f.composer->attachmentStrip()->tileCount(), 2);
    QCOMPARE(f.composer->pendingFiles().first().name, s(u"a.png"));
    // The expected text goes through the same friendlyError(), so rewording messages there does
    // not break this test.
    QCOMPARE(
        f.snack(), utils::friendlyError(std::make_exception_ptr(core::PlainError(s(u"The message was refused.")))));
    QVERIFY(f.composer->attachButton()->isEnabled());
    QVERIFY(!f.composer->progress()->isVisible());
    QVERIFY(f.input()->hasFocus());

    // A send that succeeds leaves what was typed meanwhile alone.
    f.failSends = false;
    // holdSends is still on, so the next send waits as well and needs its own emission. With the
    // first tile gone, it carries only b.pdf.
    f.composer->removeAttachment(0);
    QCOMPARE(f.composer->pendingFiles().first().name, s(u"b.pdf"));
    f.press(Qt::Key_Return);
    f.type(s(u"next"));
    emit f.gate.opened();
    QTRY_VERIFY(!f.composer->isSending());
    QCOMPARE(f.input()->toPlainText(), s(u"next"));
    QCOMPARE(f.composer->attachmentStrip()->tileCount(), 0);
    // The refusal was shown to the user in the snack bar and did not also reach the error zone.
    QVERIFY(f.errors.isEmpty());
}

void TestComposer::draftsOutliveTheComposer()
{
    ComposerFixture f;
    // The same kind and id the fixture's constructor uses, so the first composer already writes to
    // this draft.
    const flows::DraftKey general { flows::DraftKey::Kind::Channel, s(u"c1") };
    const flows::DraftKey offTopic { flows::DraftKey::Kind::Channel, s(u"c2") };
    f.picked.files = { { testing::pngOf({ 40, 30 }), s(u"a.png"), s(u"image") } };
    f.composer->pickFiles();
    f.type(s(u"half a thought"));
    // Moves the cursor from 14, the end of the text, to 13, so a restored cursor can be told from
    // one merely placed at the end.
    f.press(Qt::Key_Left);

    // Away and back: the text, the cursor and the picked file are there again.
    f.open(offTopic);
    QCOMPARE(f.input()->toPlainText(), QString());
    QCOMPARE(f.composer->attachmentStrip()->tileCount(), 0);
    f.type(s(u"elsewhere"));
    f.open(general);
    QCOMPARE(f.input()->toPlainText(), s(u"half a thought"));
    QCOMPARE(f.input()->textCursor().position(), 13);
    QCOMPARE(f.composer->attachmentStrip()->tileCount(), 1);
    QCOMPARE(f.composer->pendingFiles().first().name, s(u"a.png"));
    f.open(offTopic);
    QCOMPARE(f.input()->toPlainText(), s(u"elsewhere"));

    // A send that fails after its composer is gone comes back when the channel opens again.
    f.open(general);
    f.holdSends = true;
    f.failSends = true;
    f.press(Qt::Key_Return);
    QCOMPARE(f.delivered.size(), 1);
    f.open(offTopic);
    emit f.gate.opened();
    // The failed send has no composer to return to, so its text goes into the shared drafts under
    // the key it was sent from. The wait is on the drafts because the open composer belongs to
    // another channel and must not change.
    QTRY_COMPARE(f.drafts->draft(general).text, s(u"half a thought"));
    QCOMPARE(f.input()->toPlainText(), s(u"elsewhere"));
    f.open(general);
    QCOMPARE(f.input()->toPlainText(), s(u"half a thought"));
    QCOMPARE(f.composer->pendingFiles().size(), 1);
    QVERIFY(f.errors.isEmpty());
}

void TestComposer::keysActAsTheTableSays_data()
{
    // Each row gives its values in the order of these columns; QFETCH later reads them by name.
    // "typed" goes in first, then the keys, and the rest is the state expected at the end.
    QTest::addColumn<QString>("typed");
    // E: Enter, S: Shift+Enter, T: Tab, X: Escape, in order.
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("commandsLoaded");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("mentionOpen");
    QTest::addColumn<bool>("slashOpen");

    const QStringList none;
    QTest::newRow("Enter sends") << s(u"hi") << s(u"E") << true << QStringList { s(u"hi") } << QString() << false
                                 << false;
    QTest::newRow("Shift+Enter breaks the line") << s(u"hi") << s(u"S") << true << none << s(u"hi\n") << false << false;
    QTest::newRow("Enter with the mention popup only closes it")
        << s(u"@al") << s(u"E") << true << none << s(u"@al") << false << false;
    // The first E closes the popup and the second sends "@al" as plain text, since closing does
    // not complete the name.
    QTest::newRow("the next Enter sends")
        << s(u"@al") << s(u"EE") << true << QStringList { s(u"@al") } << QString() << false << false;
    QTest::newRow("Tab takes the highlighted user")
        << s(u"@al") << s(u"T") << true << none << s(u"@alice ") << false << false;
    QTest::newRow("Escape closes the mention popup")
        << s(u"@al") << s(u"X") << true << none << s(u"@al") << false << false;
    QTest::newRow("Enter on a prefix completes the command")
        << s(u"/de") << s(u"E") << true << none << s(u"/deploy ") << false << false;
    QTest::newRow("Enter on the full name sends it")
        << s(u"/DEPLOY") << s(u"E") << true << QStringList { s(u"/DEPLOY") } << QString() << false << false;
    QTest::newRow("Tab completes the command") << s(u"/b") << s(u"T") << true << none << s(u"/ban ") << false << false;
    QTest::newRow("Escape closes the slash popup")
        << s(u"/de") << s(u"X") << true << none << s(u"/de") << false << false;
    QTest::newRow("Enter with no command matching only closes")
        << s(u"/zz") << s(u"E") << true << none << s(u"/zz") << false << false;
    // The same input as the prefix row above, but with no list there is nothing to complete, so
    // the text stays "/de".
    QTest::newRow("Enter while the commands load only closes")
        << s(u"/de") << s(u"E") << false << none << s(u"/de") << false << false;
    QTest::newRow("Tab with nothing highlighted types nothing")
        << s(u"hi") << s(u"T") << true << none << s(u"hi") << false << false;
    QTest::newRow("Escape with no popup does nothing")
        << s(u"hi") << s(u"X") << true << none << s(u"hi") << false << false;
    QTest::newRow("typing opens the mention popup")
        << s(u"hey @b") << QString() << true << none << s(u"hey @b") << true << false;
}

void TestComposer::keysActAsTheTableSays()
{
    QFETCH(QString, typed);
    QFETCH(QString, keys);
    QFETCH(bool, commandsLoaded);
    QFETCH(QStringList, sent);
    QFETCH(QString, text);
    QFETCH(bool, mentionOpen);
    QFETCH(bool, slashOpen);
    ComposerFixture f;
    CompletionSources sources = membersAndCommands(false);
    if (!commandsLoaded)
        sources.commands.reset();
    f.composer->setCompletionSources(sources);
    // Keys go to the window, not to the input, so they land only where the focus is; hence the
    // wait for focus before typing.
    testing::WindowInput input(&f.window);
    QTRY_VERIFY(f.input()->hasFocus());
    input.type(typed);
    // Any letter other than E, S and T counts as Escape, so a mistyped row would not be reported
    // here.
    for (const QChar key : keys) {
        if (key == u'E')
            input.key(Qt::Key_Return);
        else if (key == u'S')
            input.key(Qt::Key_Return, Qt::ShiftModifier);
        else if (key == u'T')
            input.key(Qt::Key_Tab);
        else
            input.key(Qt::Key_Escape);
    }
    // A send must be over before the text is compared, as its end may still change the input.
    QTRY_VERIFY(!f.composer->isSending());
    QCOMPARE(f.prepared, sent);
    QCOMPARE(f.input()->toPlainText(), text);
    QCOMPARE(f.composer->completion().mentionQuery.has_value(), mentionOpen);
    QCOMPARE(f.composer->mentionPopup()->isVisible(), mentionOpen);
    // Only the query is checked for slash commands, because it can be open with no popup while the
    // commands load.
    QCOMPARE(f.composer->completion().slashQuery.has_value(), slashOpen);
}

void TestComposer::opensWithTheKeyboard()
{
    ComposerFixture f;
    testing::WindowInput input(&f.window);
    QTRY_VERIFY(f.input()->hasFocus());
    // Another conversation: its new composer has the keyboard before anything is clicked.
    f.window.setFocus();
    f.open({ flows::DraftKey::Kind::Direct, s(u"u-new") }, CompletionMode::Direct);
    QTRY_VERIFY(f.input()->hasFocus());
    input.type(s(u"hello"));
    QCOMPARE(f.input()->toPlainText(), s(u"hello"));

    // A composer that may not send yet takes it once it may.
    f.window.setFocus();
    f.open({ flows::DraftKey::Kind::Channel, s(u"c9") });
    f.composer->setModel(channelComposerFor({ s(u"general"), false, true, std::nullopt }));
    // A disabled input cannot hold the focus, whatever the composer did on opening. The next model
    // allows sending, and the change alone must bring the keyboard back.
    QVERIFY(!f.input()->hasFocus());
    f.composer->setModel(channelComposerFor({ s(u"general"), true, true, std::nullopt }));
    QTRY_VERIFY(f.input()->hasFocus());
}

void TestComposer::gatingAndReplyBarFollowTheModel()
{
    ComposerFixture f;
    // The first flag allows sending and the second attaching. Without the right to send, the
    // attach button is hidden even though attaching is allowed.
    f.composer->setModel(channelComposerFor({ s(u"general"), false, true, std::nullopt }));
    QVERIFY(!f.input()->isEnabled());
    QCOMPARE(f.input()->placeholderText(), s(u"You do not have permission to send messages in this channel"));
    QVERIFY(!f.composer->attachButton()->isVisible());
    f.composer->setModel(channelComposerFor({ s(u"general"), true, false, std::nullopt }));
    QVERIFY(f.input()->isEnabled());
    QVERIFY(!f.composer->attachButton()->isVisible());
    f.composer->setModel(channelComposerFor({ s(u"general"), true, true, replyBarOf(s(u"Bob"), s(u"see you")) }));
    QVERIFY(f.composer->attachButton()->isVisible());
    ReplyPreview *reply = f.composer->replyBar();
    QVERIFY(reply->isVisible());
    QCOMPARE(reply->title(), s(u"Replying to Bob"));
    QCOMPARE(reply->contentLine(), s(u"see you"));
    auto *close = reply->findChild<QToolButton *>(s(u"composer.replyClose"));
    QTest::mouseClick(close, Qt::LeftButton);
    // The close button only asks through cancelReply. The bar's content comes from the model, so
    // the owner of the reply has to set a new one.
    QCOMPARE(f.replyCancels, 1);
}

#include "tst_composer.moc"
