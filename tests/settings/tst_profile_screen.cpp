/*
 * Drives the profile editor and the password and avatar dialogs above it with clicks and keys,
 * then checks what reached a scripted transport, which modals remain and what the snack says. Each
 * test builds its own SettingsFixture, signs in and opens the editor through openProfile. To leave
 * the sign-in traffic out, a test that inspects writes first notes how many requests were recorded
 * and looks only past that mark. Answers are scripted before the click that needs them. Saves end
 * later in the event loop, so their results are awaited with the QTRY macros.
 */
#include "tst_profile_screen.h"

#include "providers/auth_providers.h"
#include "settings_fixture.h"
#include "support/coro_test.h"
#include "support/png.h"
#include "support/window_input.h"
#include "ui/kit/dialog_button.h"
#include "ui/kit/text_field.h"
#include "ui/settings/avatar_edit_button.h"
#include "ui/settings/profile_rows.h"
#include "ui/settings/profile_settings_screen.h"
#include "ui/settings/profile_settings_wiring.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QTest>

#include <algorithm>

using namespace quenli;
using namespace quenli::testing;
using namespace quenli::ui::settings;

namespace {

// The file fake goes in with the other dependencies, so a test picks the file for an upload by
// setting `nextOpen` on it.
ui::kit::Modal *openProfile(SettingsFixture &f)
{
    return showProfileSettings({ *f.backend, *f.theme, f.context->errorZone(), f.layer, nullptr, &f.fakes.files });
}

ProfileSettingsScreen *profileScreenOf(ui::kit::Modal *modal)
{
    // Gives null both for a null modal and for content of another type, since qobject_cast rejects
    // a foreign class.
    return modal ? qobject_cast<ProfileSettingsScreen *>(modal->content()) : nullptr;
}

// The row the sign-in answers with. Its name "Ann" and headline "Hi" are the stored values that
// later edits are compared with, so changing them here changes which edits count as edits.
QJsonObject me(std::optional<QString> avatar = std::nullopt)
{
    QJsonObject row = profileRow(s(u"me"), s(u"Ann"));
    row.insert(s(u"headline"), s(u"Hi"));
    // The path is inserted only when given; the avatar sheet test depends on the difference
    // between the two rows.
    if (avatar)
        row.insert(s(u"avatar_path"), *avatar);
    return row;
}

/// The bodies of the writes to "users" sent after the first `from` requests.
QList<QJsonObject> patchesOf(const FakeTransport &transport, qsizetype from = 0)
{
    QList<QJsonObject> bodies;
    // Keeps the order of sending, so callers may compare with an ordered list. A body that is no
    // JSON object becomes an empty object and still counts as a write.
    for (const supabase::HttpRequest &request : transport.requests().mid(from)) {
        if (request.method == "PATCH" && targetOf(request).contains(s(u"/rest/v1/users")))
            bodies.append(QJsonDocument::fromJson(request.body).object());
    }
    return bodies;
}

/// Types ASCII as keys; other text (which the test's keyboard cannot type) is set.
void typeInto(QLineEdit *field, const QString &text)
{
    field->setFocus();
    // "abcdef" goes in key by key and so passes through the field's key handling; "abcdéf" is set
    // as a whole because é is 233, above the limit of 127. An empty text counts as ASCII and types
    // nothing.
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 128; }))
        QTest::keyClicks(field, text);
    else
        field->setText(text);
}

/// Opens "Change Password" from the editor.
ui::kit::Modal *openPasswordDialog(SettingsFixture &f)
{
    // The editor must already be open, as the clicked button belongs to it. The dialog is stacked
    // above it, which is why one modal remains after the dialog closes.
    f.click(s(u"profile.changePassword"));
    return f.waitForModal(s(u"changePassword"));
}

} // namespace

void TestProfileScreen::closingWithoutEditsSendsNothing()
{
    SettingsFixture f;
    f.signIn(me());
    f.settle();
    // Taken after settle(), so that requests still running from the sign-in are not mistaken for
    // ones the editor sent.
    const qsizetype from = f.transport->requests().size();
    // On the fixture's 1000 × 800 page the height is 80% of 800 = 640, the left edge (1000 − 440)
    // / 2 = 280 and the top edge (800 − 640) / 2 = 80.
    ui::kit::Modal *modal = openProfile(f);
    // 440 wide and 80% of the page's height, centred.
    QCOMPARE(modal->content()->geometry(), QRect(280, 80, 440, 640));
    ProfileSettingsScreen *screen = profileScreenOf(modal);
    QCOMPARE(screen->displayNameText(), s(u"Ann"));
    QCOMPARE(screen->headlineText(), s(u"Hi"));
    f.click(s(u"profile.close"));
    QTRY_VERIFY(f.layer->modals().isEmpty());
    // Edited and put back: still nothing to write.
    screen = profileScreenOf(openProfile(f));
    screen->displayNameField()->setText(s(u"Bea"));
    // The blanks matter: the field is trimmed before it is compared with the stored "Ann", so "
    // Ann " is no change.
    screen->displayNameField()->setText(s(u" Ann "));
    QTest::keyClick(f.layer->top(), Qt::Key_Escape);
    QTRY_VERIFY(f.layer->modals().isEmpty());
    // Gives a late request time to show up; without this the count below could pass too early.
    f.settle();
    // Compares all requests and not just the writes, so a needless reading back of the profile
    // would fail here too.
    QCOMPARE(f.transport->requests().size(), from);
}

void TestProfileScreen::everyCloseRequestSavesFirst()
{
    SettingsFixture f;
    f.signIn(me());
    f.settle();
    qsizetype from = f.transport->requests().size();
    // Counted before the editor opens, because signing in has already read this row; only the
    // increase says anything about the save.
    const int profileReads = f.transport->count("GET", s(u"auth_id=eq.u-1"));
    // Holding the answers keeps the save running until release(), which opens the gap in which the
    // second Escape arrives.
    f.transport->hold();
    ui::kit::Modal *modal = openProfile(f);
    ProfileSettingsScreen *screen = profileScreenOf(modal);
    screen->displayNameField()->setText(s(u" Annie "));
    // Escape saves; the editor stays until the save is done, and a second
    // request meanwhile starts no second save.
    QTest::keyClick(modal, Qt::Key_Escape);
    QTest::keyClick(modal, Qt::Key_Escape);
    f.settle();
    // Checked after settle(), so a close that did not wait for the held answer would have happened
    // by now.
    QVERIFY(!f.layer->modals().isEmpty());
    f.transport->release();
    QTRY_VERIFY(f.layer->modals().isEmpty());
    // One write for two Escapes, with the name trimmed from " Annie " and without the untouched
    // headline.
    QCOMPARE(
        patchesOf(*f.transport, from), (QList<QJsonObject> { QJsonObject { { s(u"display_name"), s(u"Annie") } } }));
    // Then the signed-in user and the cache entry are read again.
    QCOMPARE(f.transport->count("GET", s(u"auth_id=eq.u-1")), profileReads + 1);
    // Only a lower bound, because this count covers the whole life of the fixture and not just the
    // time after the save.
    QVERIFY(f.transport->count("GET", s(u"id=eq.me")) >= 1);

    // A click beside the editor: a headline of spaces is written as null.
    from = f.transport->requests().size();
    modal = openProfile(f);
    screen = profileScreenOf(modal);
    // Three spaces trim to nothing. As "Hi" was stored, that is a change, and it goes out as JSON
    // null and not as an empty string.
    screen->headlineField()->setPlainText(s(u"   "));
    // The modal covers the page while its content starts at (280, 80), so (5, 5) lies beside the
    // editor.
    QTest::mouseClick(modal, Qt::LeftButton, {}, QPoint(5, 5));
    QTRY_VERIFY(f.layer->modals().isEmpty());
    QCOMPARE(
        patchesOf(*f.transport, from), (QList<QJsonObject> { QJsonObject { { s(u"headline"), QJsonValue::Null } } }));
    QVERIFY(f.errors.isEmpty());
}

void TestProfileScreen::aSaveThatFailsSaysWhyAndClosingAgainLetsGo()
{
    SettingsFixture f;
    f.signIn(me());
    f.settle();
    const qsizetype from = f.transport->requests().size();
    // Scripted with always(), since the test makes two attempts and both have to fail.
    f.transport->always("PATCH", s(u"/rest/v1/users"), 400,
        R"({"code":"23514","message":"new row for relation \"users\" violates check constraint"})");
    ProfileSettingsScreen *screen = profileScreenOf(openProfile(f));
    screen->displayNameField()->setText(s(u"Annie"));
    f.click(s(u"profile.close"));
    QTRY_VERIFY(!f.snacks->currentText().isEmpty());
    // Only the fixed beginning and end are compared; the reason stands between them.
    QVERIFY(f.snacks->currentText().startsWith(s(u"Your profile could not be saved: ")));
    QVERIFY(f.snacks->currentText().endsWith(s(u" Close again to discard your changes.")));
    QCOMPARE(f.layer->modals().size(), 1);
    // The failure is also reported to the error zone, once for each failed attempt, which lets the
    // second attempt be awaited below.
    QCOMPARE(f.errors.size(), 1);
    // The typed text survives the failure; it is not set back to the stored "Ann".
    QCOMPARE(screen->displayNameText(), s(u"Annie"));

    // Edited again, the next close tries again; the same texts once more let it go unsaved.
    screen->displayNameField()->setText(s(u"Annie B"));
    f.click(s(u"profile.close"));
    // Waits for the second failure before the next click. A close requested while a save is still
    // running would be swallowed and could not discard anything.
    QTRY_COMPARE(f.errors.size(), 2);
    QCOMPARE(f.layer->modals().size(), 1);
    // The texts are still those of the failed attempt, "Annie B", so this close lets go without a
    // third write.
    f.click(s(u"profile.close"));
    QTRY_VERIFY(f.layer->modals().isEmpty());
    // Three closes but two writes: "Annie" and "Annie B" were tried, the last close sent none.
    QCOMPARE(patchesOf(*f.transport, from).size(), 2);
}

// Each row breaks one rule while the rules checked before it hold, so the message shown tells
// which check answered. An empty `shown` marks the row that is accepted and goes to the server.
void TestProfileScreen::passwordDialogChecksInOrder_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("shown");
    const QString old = s(u"old secret");
    // The new password and its confirmation are valid here, so only the missing current password
    // can be the cause.
    QTest::newRow("no current password") << QString() << s(u"abcdef") << s(u"abcdef")
                                         << s(u"Current password is required");
    QTest::newRow("empty") << old << QString() << QString() << s(u"Password is required");
    QTest::newRow("five") << old << s(u"abcde") << s(u"abcde") << s(u"Password must be at least 6 characters");
    // Six characters, so the length check passes and the character check has to answer.
    QTest::newRow("not ASCII") << old << s(u"abcdéf") << s(u"abcdéf")
                               << s(u"Only letters, numbers, and basic special characters");
    QTest::newRow("unequal") << old << s(u"abcdef") << s(u"abcdeg") << s(u"Passwords do not match");
    QTest::newRow("punctuation, confirmed") << old << s(u"!!!!!!") << s(u"!!!!!!") << QString();
}

// Runs once per row with a fresh fixture. Refused rows end in the middle after proving that
// nothing was sent; the accepted row goes on to check the order and the tokens of the requests.
void TestProfileScreen::passwordDialogChecksInOrder()
{
    QFETCH(QString, current);
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(QString, shown);
    SettingsFixture f;
    f.signIn(me());
    f.settle();
    openProfile(f);
    ui::kit::Modal *dialog = openPasswordDialog(f);
    QVERIFY(dialog);
    auto *field = dialog->findChild<ui::kit::TextField *>(s(u"changePassword.new"));
    QCOMPARE(field->echoMode(), QLineEdit::Password);
    auto *proof = dialog->findChild<ui::kit::TextField *>(s(u"changePassword.current"));
    QCOMPARE(proof->echoMode(), QLineEdit::Password);
    // Above the new password.
    QVERIFY(proof->mapTo(dialog, QPoint()).y() < field->mapTo(dialog, QPoint()).y());
    typeInto(proof, current);
    typeInto(field, password);
    typeInto(dialog->findChild<QLineEdit *>(s(u"changePassword.confirm")), confirmation);
    // The mark is set after typing and directly before the click, so the requests after it belong
    // to the update alone.
    const qsizetype from = f.transport->requests().size();
    // The proof of the current password is a sign-in of its own. Its token is named "trial" so
    // that the headers below can be told apart from those of the client's session.
    f.transport->on("POST", s(u"/auth/v1/token?grant_type=password"), 200,
        R"({"access_token":"trial","refresh_token":"trial-refresh","token_type":"bearer","expires_in":3600,)"
        R"("user":{"id":"u-1","email":"me@example.com"}})");
    f.transport->on("POST", s(u"/auth/v1/logout"), 204);
    f.transport->on("PUT", s(u"/auth/v1/user"), 200, R"({"id":"u-1","email":"me@example.com"})");
    f.click(s(u"changePassword.update"));
    if (!shown.isEmpty()) {
        auto *error = dialog->findChild<QLabel *>(s(u"changePassword.error"));
        // Compared without waiting: these checks need no server, so the message is there when the
        // click returns.
        QCOMPARE(error->text(), shown);
        QVERIFY(error->isVisible());
        // The dialog grows with the error line: the fields keep their room.
        auto *confirm = dialog->findChild<QWidget *>(s(u"changePassword.confirm"));
        // Waited for, because the layout makes room for the error line only in a later pass. The
        // bottom edge of the new password must stay above the top of the confirmation.
        QTRY_VERIFY(field->mapTo(dialog, QPoint(0, field->height())).y() < confirm->mapTo(dialog, QPoint()).y());
        QCOMPARE(confirm->height(), field->height());
        // A local refusal must not cost a request, not even the sign-in that proves the current
        // password.
        QCOMPARE(f.transport->requests().size(), from);
        QCOMPARE(f.layer->top(), dialog);
        return;
    }
    QTRY_COMPARE(f.snacks->currentText(), s(u"Password updated"));
    // The dialog has closed itself and the editor below it is still open.
    QCOMPARE(f.layer->modals().size(), 1);
    const QList<supabase::HttpRequest> sent = f.transport->requests().mid(from);
    // Searched by method and not by index, so requests between the logout and the update would not
    // disturb the check.
    const auto put = std::find_if(
        sent.cbegin(), sent.cend(), [](const supabase::HttpRequest &request) { return request.method == "PUT"; });
    QVERIFY(put != sent.cend());
    QCOMPARE(QJsonDocument::fromJson(put->body).object(), (QJsonObject { { s(u"password"), password } }));
    // First the proof, typed as it is, for the signed-in e-mail; its session
    // ends at once and the client's own one (token "access") goes on.
    QCOMPARE(QJsonDocument::fromJson(sent.first().body).object(),
        (QJsonObject { { s(u"email"), s(u"me@example.com") }, { s(u"password"), current } }));
    // The index fixes the order: sign-in, then logout of the trial session, and the PUT only after
    // both.
    QVERIFY(sent.at(1).url.path().endsWith(u"/logout"));
    QCOMPARE(sent.at(1).headers.value("Authorization"), QByteArray("Bearer trial"));
    QCOMPARE(put->headers.value("Authorization"), QByteArray("Bearer access"));
}

void TestProfileScreen::aWrongCurrentPasswordChangesNothing()
{
    SettingsFixture f;
    f.signIn(me());
    openProfile(f);
    ui::kit::Modal *dialog = openPasswordDialog(f);
    typeInto(dialog->findChild<QLineEdit *>(s(u"changePassword.current")), s(u"a guess"));
    // Both fields get the same valid text, so every local check passes and only the server can
    // refuse.
    for (const QString &name : { s(u"changePassword.new"), s(u"changePassword.confirm") })
        typeInto(dialog->findChild<QLineEdit *>(name), s(u"secret1"));
    const qsizetype from = f.transport->requests().size();
    f.transport->on("POST", s(u"/auth/v1/token?grant_type=password"), 400,
        R"({"code":400,"error_code":"invalid_credentials","msg":"Invalid login credentials"})");
    f.click(s(u"changePassword.update"));
    auto *error = dialog->findChild<QLabel *>(s(u"changePassword.error"));
    QTRY_VERIFY(error->isVisible());
    // The user reads the dialog's own wording and not the server's "Invalid login credentials".
    QCOMPARE(error->text(), s(u"Incorrect password."));
    QCOMPARE(f.layer->top(), dialog);
    const QList<supabase::HttpRequest> sent = f.transport->requests().mid(from);
    QVERIFY(std::none_of(
        sent.cbegin(), sent.cend(), [](const supabase::HttpRequest &request) { return request.method == "PUT"; }));
    // The refused sign-in was only a proof; it must not sign the user out of the running session.
    QVERIFY(f.backend->auth().isAuthenticatedProvider.read());
}

void TestProfileScreen::passwordFieldsDropPastedWhitespace()
{
    SettingsFixture f;
    f.signIn(me());
    openProfile(f);
    ui::kit::Modal *dialog = openPasswordDialog(f);
    QVERIFY(dialog);
    auto *field = dialog->findChild<ui::kit::TextField *>(s(u"changePassword.new"));
    // Typed spaces are dropped as well, not just pasted ones: three keys leave two characters.
    typeInto(field, s(u"a b"));
    QCOMPARE(field->text(), s(u"ab"));
    // Seven characters, of which the space, the line break and the tab fall away, so "cdef" is
    // added to "ab".
    QApplication::clipboard()->setText(s(u" cd\nef\t"));
    field->paste();
    QCOMPARE(field->text(), s(u"abcdef"));
    // The cursor stands behind what was really inserted, 2 + 4 = 6, and not behind the seven
    // characters of the clipboard.
    QCOMPARE(field->cursorPosition(), 6);
    // At most 50 characters.
    typeInto(field, QString(50, QLatin1Char('x')));
    // Six characters are there already, so 44 of the 50 typed still fit.
    QCOMPARE(field->text(), s(u"abcdef") + QString(44, QLatin1Char('x')));
}

// The limits and counters count an emoji, a skin tone and a flag as one
// character each, and what fits is written whole.
void TestProfileScreen::fieldsCountCharactersAsTheyAreSeen()
{
    SettingsFixture f;
    f.signIn(me());
    f.settle();
    const qsizetype from = f.transport->requests().size();
    ui::kit::Modal *modal = openProfile(f);
    ProfileSettingsScreen *screen = profileScreenOf(modal);
    testing::WindowInput input(screen);
    // Thumb with skin tone and flag are two code points each and take four QChars. A limit of 25
    // QChars would cut the seventh thumb apart, as 6 × 4 = 24.
    const QString thumb = s(u"👍🏽");
    const QString flag = s(u"🇩🇪");

    ui::kit::TextField *name = screen->displayNameField();
    input.click(name);
    // Selecting everything makes the paste replace "Ann"; otherwise the old name would use up
    // three of the 25 characters.
    input.key(Qt::Key_A, Qt::ControlModifier);
    QApplication::clipboard()->setText(thumb.repeated(30));
    input.key(Qt::Key_V, Qt::ControlModifier);
    // Of 30 thumbs 25 stay, which is 100 QChars, and the last one is whole.
    QCOMPARE(name->text(), thumb.repeated(25));
    QCOMPARE(screen->findChild<QLabel *>(s(u"profile.displayName.counter"))->text(), s(u"25/25"));
    // At the limit a further key is refused and pushes nothing out.
    input.type(s(u"x"));
    QCOMPARE(name->text(), thumb.repeated(25));

    ShortTextEdit *headline = screen->headlineField();
    input.click(headline);
    input.key(Qt::Key_A, Qt::ControlModifier);
    QApplication::clipboard()->setText(flag.repeated(60));
    input.key(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(headline->toPlainText(), flag.repeated(50));
    QCOMPARE(screen->findChild<QLabel *>(s(u"profile.headline.counter"))->text(), s(u"50/50"));

    f.click(s(u"profile.close"));
    QTRY_VERIFY(f.layer->modals().isEmpty());
    // Two separate writes, the name before the headline, each with its single field. The texts
    // arrive uncut, so the limit on screen and the text sent agree.
    QCOMPARE(patchesOf(*f.transport, from),
        (QList<QJsonObject> { QJsonObject { { s(u"display_name"), thumb.repeated(25) } },
            QJsonObject { { s(u"headline"), flag.repeated(50) } } }));
}

void TestProfileScreen::aRefusedPasswordStaysInTheDialog()
{
    SettingsFixture f;
    f.signIn(me());
    openProfile(f);
    ui::kit::Modal *dialog = openPasswordDialog(f);
    typeInto(dialog->findChild<QLineEdit *>(s(u"changePassword.current")), s(u"secret1"));
    // The new password equals the current one. The local checks do not compare the two, so the
    // request goes out and the server's answer decides.
    for (const QString &name : { s(u"changePassword.new"), s(u"changePassword.confirm") })
        typeInto(dialog->findChild<QLineEdit *>(name), s(u"secret1"));
    f.transport->on("POST", s(u"/auth/v1/token?grant_type=password"), 200,
        R"({"access_token":"trial","refresh_token":"trial-refresh","token_type":"bearer","expires_in":3600,)"
        R"("user":{"id":"u-1","email":"me@example.com"}})");
    f.transport->on("POST", s(u"/auth/v1/logout"), 204);
    // The proof before it succeeds, so this covers a refusal at the last step, after the trial
    // session has ended.
    f.transport->on("PUT", s(u"/auth/v1/user"), 422,
        R"({"code":422,"error_code":"same_password","msg":"New password should be different from the old password."})");
    f.click(s(u"changePassword.update"));
    auto *error = dialog->findChild<QLabel *>(s(u"changePassword.error"));
    QTRY_VERIFY(error->isVisible());
    // Looks for a single word, so the rest of the wording may change.
    QVERIFY(error->text().contains(s(u"different")));
    QCOMPARE(f.layer->top(), dialog);
    // The button must be free again after a refusal, or the user could not try another password.
    QVERIFY(!dialog->findChild<ui::kit::DialogButton *>(s(u"changePassword.update"))->isBusy());
    // Cancel changes nothing.
    f.click(s(u"changePassword.cancel"));
    QTRY_COMPARE(f.layer->modals().size(), 1);
    // No snack at all, so neither the refusal nor the cancel was announced as an update.
    QCOMPARE(f.snacks->currentText(), QString());
}

void TestProfileScreen::privacyShowsAtOnceEvenWhenTheWriteFails()
{
    SettingsFixture f;
    QJsonObject row = me();
    row.insert(s(u"profile_privacy"), s(u"friends_only"));
    f.signIn(row);
    f.settle();
    ProfileSettingsScreen *screen = profileScreenOf(openProfile(f));
    // The order is fixed by the checks below: index 1 is friends only, index 2 is private.
    const QList<PrivacyRow *> &rows = screen->privacySelector()->rows();
    QCOMPARE(screen->privacySelector()->selected(), models::ProfilePrivacy::FriendsOnly);
    const qsizetype from = f.transport->requests().size();
    f.transport->always("PATCH", s(u"/rest/v1/users"), 500, R"({"message":"down"})");
    QTest::mouseClick(rows.at(2), Qt::LeftButton);
    // The cache has it before any answer.
    const auto cached = f.backend->auth().userCacheProvider.read()->value(s(u"me"));
    // There is no settle() between the click and this read, which is what proves that the cache is
    // written first.
    QVERIFY(cached);
    QCOMPARE(cached->profilePrivacy, models::ProfilePrivacy::Private);
    QVERIFY(rows.at(2)->isSelected());
    QVERIFY(!rows.at(1)->isSelected());
    // The write follows by itself, without closing the editor, unlike the name and the headline.
    QTRY_COMPARE(patchesOf(*f.transport, from).size(), 1);
    QCOMPARE(patchesOf(*f.transport, from).first(), (QJsonObject { { s(u"profile_privacy"), s(u"private") } }));
    // Lets the 500 answer arrive. The choice then stays in the row and in the cache; the failure
    // does not move it back.
    f.settle();
    QVERIFY(rows.at(2)->isSelected());
    QCOMPARE(
        f.backend->auth().userCacheProvider.read()->value(s(u"me"))->profilePrivacy, models::ProfilePrivacy::Private);
}

void TestProfileScreen::avatarSheetOffersRemovalOnlyWithAnAvatar()
{
    SettingsFixture f;
    f.signIn(me());
    f.settle();
    ProfileSettingsScreen *screen = profileScreenOf(openProfile(f));
    QTest::mouseClick(screen->avatarButton(), Qt::LeftButton);
    ui::kit::Modal *sheet = f.waitForModal(s(u"avatarSheet"));
    QVERIFY(sheet);
    QVERIFY(sheet->findChild<QWidget *>(s(u"avatarSheet.upload")));
    QVERIFY(!sheet->findChild<QWidget *>(s(u"avatarSheet.remove")));
    // At the bottom of the page.
    QCOMPARE(sheet->content()->geometry().bottom(), f.page.height() - 1);
    // Escape closes the topmost modal only, so the editor remains as the one modal.
    QTest::keyClick(sheet, Qt::Key_Escape);
    QTRY_COMPARE(f.layer->modals().size(), 1);

    // While an upload runs the avatar is busy and ignores taps.
    QTemporaryDir files;
    const QString picked = files.filePath(s(u"photo.png"));
    QFile file(picked);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(encodedPng({ 8, 8 }, Qt::red));
    // Closing flushes the image to disk before the upload reads it. The folder deletes itself with
    // its contents at the end of the test, so it has to outlive the upload.
    file.close();
    f.fakes.files.nextOpen = { picked };
    // Keeps the upload unanswered, so that the busy state lasts long enough for a second tap.
    f.transport->hold();
    QTest::mouseClick(screen->avatarButton(), Qt::LeftButton);
    sheet = f.waitForModal(s(u"avatarSheet"));
    QVERIFY(sheet);
    QTest::mouseClick(sheet->findChild<QWidget *>(s(u"avatarSheet.upload")), Qt::LeftButton);
    QTRY_VERIFY(screen->avatarButton()->isBusy());
    QTest::mouseClick(screen->avatarButton(), Qt::LeftButton);
    f.settle();
    // One modal is the editor alone: the sheet closed after the choice and the tap on the busy
    // avatar opened no new one.
    QCOMPARE(f.layer->modals().size(), 1);
    f.transport->release();
    QTRY_VERIFY(!screen->avatarButton()->isBusy());

    // With an avatar the sheet offers its removal too.
    f.transport->always("GET", s(u"auth_id=eq.u-1"), 200,
        QJsonDocument(QJsonArray { me(s(u"avatars/me/1-avatar.png")) }).toJson(QJsonDocument::Compact));
    // Reads the signed-in user again and waits for it, so that the new avatar path is known before
    // the sheet is built.
    runTask(f.backend->auth().currentUserProvider.get().refresh());
    QTest::mouseClick(screen->avatarButton(), Qt::LeftButton);
    sheet = f.waitForModal(s(u"avatarSheet"));
    QVERIFY(sheet && sheet->findChild<QWidget *>(s(u"avatarSheet.remove")));
}
