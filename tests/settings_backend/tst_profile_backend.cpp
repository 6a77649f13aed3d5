/*
 * Drives the profile editor by clicks and typing against a running local backend, then checks the
 * outcome in the `users` row, the session's providers and the widgets. Each test makes its own
 * SettingsUser, opens the editor through openProfile() and acts on widgets found by name; ownRow()
 * reads back what was stored. Saves, uploads and sign-outs finish on the event loop, so their end
 * is polled for with waitUntil(). Where a sign-in has to be proved from outside, a second client
 * with its own session tries it.
 */
#include "tst_profile_backend.h"

#include "module/backend_session.h"
#include "providers/auth_providers.h"
#include "settings_user.h"
#include "supabase/auth_client.h"
#include "supabase/supabase_client.h"
#include "support/backend_main.h"
#include "support/coro_test.h"
#include "support/png.h"
#include "support/text.h"
#include "ui/dashboard/dashboard_wiring.h"
#include "ui/kit/overlay_layer.h"
#include "ui/kit/picture_source.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/kit/text_field.h"
#include "ui/settings/avatar_edit_button.h"
#include "ui/settings/profile_rows.h"
#include "ui/settings/profile_settings_screen.h"
#include "ui/settings/profile_settings_wiring.h"
#include "ui/shell/router.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using quenli::testing::s;

using namespace quenli;
using namespace quenli::testing;
using namespace quenli::ui::settings;

namespace {

// Null when no modal was shown or when its content is of another type. The file picker handed over
// is the fake one, so a test decides beforehand what gets picked.
ProfileSettingsScreen *openProfile(SettingsUser &user)
{
    ui::kit::Modal *modal = showProfileSettings(
        { *user.session, *user.theme, user.context->errorZone(), user.layer, user.avatars.get(), &user.fakes.files });
    return modal ? qobject_cast<ProfileSettingsScreen *>(modal->content()) : nullptr;
}

// Asks the backend anew on each call and so bypasses the session's providers, which lets a test
// tell a stored value from one that is merely cached. Without a row the object is empty and its
// values read as empty strings.
QJsonObject ownRow(SettingsUser &user)
{
    const QJsonArray rows = rowsWhere(user.session->client(), s(u"users"), s(u"id"), user.id());
    return rows.isEmpty() ? QJsonObject() : rows.first().toObject();
}

// Callers read the row right after this returns, without waiting again, so the modal may only go
// away once the save has reached the backend.
void closeEditor(SettingsUser &user)
{
    user.click(s(u"profile.close"));
    QVERIFY(waitUntil([&] { return user.layer->modals().isEmpty(); }));
}

/// A PNG at `path`; its folders are made.
void writePicture(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(encodedPng({ 8, 8 }, Qt::blue));
}

/// Chooses "Upload Photo" with `path` picked, and waits until the avatar is idle again.
void upload(SettingsUser &user, ProfileSettingsScreen *screen, const QString &path)
{
    // Set before the click, because the fake picker answers from it as soon as the sheet asks for
    // a file.
    user.fakes.files.nextOpen = { path };
    QTest::mouseClick(screen->avatarButton(), Qt::LeftButton);
    ui::kit::Modal *sheet = user.waitForModal(s(u"avatarSheet"));
    QVERIFY(sheet);
    QTest::mouseClick(sheet->findChild<QWidget *>(s(u"avatarSheet.upload")), Qt::LeftButton);
    // Busy has to be seen first: the button is still idle just after the click, so waiting for
    // idle alone could succeed before the upload began.
    QVERIFY(waitUntil([&] { return screen->avatarButton()->isBusy(); }));
    QVERIFY(waitUntil([&] { return !screen->avatarButton()->isBusy(); }));
}

} // namespace

void TestProfileBackend::fieldsAreSavedWhenTheEditorCloses()
{
    // Failed backend calls arrive as exceptions; caught here they fail this one test with their
    // text instead of escaping from the slot into Qt Test.
    try {
        SettingsUser user(s(u"pia"));
        ProfileSettingsScreen *screen = openProfile(user);
        QVERIFY(screen);
        // Only the outer spaces go: "  Pia P  " is stored as "Pia P", the space inside stays.
        screen->displayNameField()->setText(s(u"  Pia P  "));
        screen->headlineField()->setPlainText(s(u" Hello there "));
        closeEditor(user);
        QJsonObject row = ownRow(user);
        QCOMPARE(row[s(u"display_name")].toString(), s(u"Pia P"));
        QCOMPARE(row[s(u"headline")].toString(), s(u"Hello there"));
        // Every view sees it: the signed-in user and the cache entry were read again.
        QCOMPARE(user.session->auth().currentUserProvider.read()->displayName, s(u"Pia P"));
        QCOMPARE(user.session->auth().userCacheProvider.read()->value(user.id())->headline, s(u"Hello there"));

        // An emptied name is not written; a headline of spaces is stored as null.
        screen = openProfile(user);
        QCOMPARE(screen->headlineText(), s(u"Hello there"));
        // Spaces alone trim to nothing. The two fields differ from here on: the name keeps its
        // last stored value, the headline is cleared.
        screen->displayNameField()->setText(s(u"   "));
        screen->headlineField()->setPlainText(s(u"    "));
        // Closes with Escape instead of the button, so this way out has to save as well.
        QTest::keyClick(user.layer->top(), Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return user.layer->modals().isEmpty(); }));
        row = ownRow(user);
        QCOMPARE(row[s(u"display_name")].toString(), s(u"Pia P"));
        // Null, not an empty string; the provider accordingly holds no headline at all.
        QVERIFY(row[s(u"headline")].isNull());
        QVERIFY(!user.session->auth().currentUserProvider.read()->headline);
        QVERIFY(user.errors.isEmpty());
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

void TestProfileBackend::avatarIsUploadedUnderItsObjectNameAndRemoved()
{
    try {
        SettingsUser user(s(u"ava"));
        QTemporaryDir files;
        ProfileSettingsScreen *screen = openProfile(user);
        const QString id = user.id();

        // The folder name holds a dot on purpose, so that an extension looked up in the whole path
        // instead of the file name would show.
        writePicture(files.filePath(s(u"a.b/photo.png")));
        upload(user, screen, files.filePath(s(u"a.b/photo.png")));
        QString path = ownRow(user)[s(u"avatar_path")].toString();
        // The name comes from the user's id, thirteen digits and the picked file's extension;
        // "photo" itself does not appear in it.
        QVERIFY2(QRegularExpression(s(u"^avatars/") + id + s(u"/\\d{13}-avatar\\.png$")).match(path).hasMatch(),
            qPrintable(path));
        QCOMPARE(screen->avatarButton()->avatar()->model().path, path);
        // The object is there, at the stored path's public address.
        const auto stored = ui::kit::splitStoragePath(path);
        // The stored path starts with the bucket, so it is split before an address can be built
        // from it.
        const QString address = user.pictures->address(stored->bucket, stored->objectPath, 0);
        // Byte for byte the file that writePicture() wrote, so the upload must not encode the
        // picture again.
        QCOMPARE(runTask(ui::dashboard::imageFetch()(QUrl(address))), encodedPng({ 8, 8 }, Qt::blue));

        // A file without an extension in a folder with a dot: no "/" joins the name.
        writePicture(files.filePath(s(u"a.b/photo")));
        // Cutting after the last dot of the whole path "a.b/photo" would give "b/photo" as the
        // extension and put a slash into the object name; the expected name simply ends in
        // "-avatar".
        upload(user, screen, files.filePath(s(u"a.b/photo")));
        path = ownRow(user)[s(u"avatar_path")].toString();
        QVERIFY2(
            QRegularExpression(s(u"^avatars/") + id + s(u"/\\d{13}-avatar$")).match(path).hasMatch(), qPrintable(path));
        QCOMPARE(user.snacks->currentText(), QString());

        // "Remove Photo", confirmed with the plain "Remove", clears the path.
        QTest::mouseClick(screen->avatarButton(), Qt::LeftButton);
        ui::kit::Modal *sheet = user.waitForModal(s(u"avatarSheet"));
        QVERIFY(sheet);
        QTest::mouseClick(sheet->findChild<QWidget *>(s(u"avatarSheet.remove")), Qt::LeftButton);
        ui::kit::Modal *confirm = user.waitForModal(s(u"removeAvatar"));
        QVERIFY(confirm);
        QTest::mouseClick(confirm->findChild<QWidget *>(s(u"removeAvatar.confirm")), Qt::LeftButton);
        // The row, the signed-in user and the button settle separately, so each is waited for. The
        // sheet opened next is built for a user who has no avatar any more.
        QVERIFY(waitUntil([&] { return ownRow(user)[s(u"avatar_path")].isNull(); }));
        QVERIFY(waitUntil([&] { return !user.session->auth().currentUserProvider.read()->avatarPath; }));
        QVERIFY(waitUntil([&] { return !screen->avatarButton()->isBusy(); }));
        // Without an avatar the sheet offers no removal.
        QTest::mouseClick(screen->avatarButton(), Qt::LeftButton);
        sheet = user.waitForModal(s(u"avatarSheet"));
        QVERIFY(sheet);
        QVERIFY(!sheet->findChild<QWidget *>(s(u"avatarSheet.remove")));
        QVERIFY(user.errors.isEmpty());
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

void TestProfileBackend::privacyIsStoredAndCachedAtOnce()
{
    try {
        SettingsUser user(s(u"pri"));
        // A reload of the own profile still on its way would replace the cache entry.
        QVERIFY(waitUntil([&] { return user.transport->inFlight() == 0; }));
        ProfileSettingsScreen *screen = openProfile(user);
        QCOMPARE(screen->privacySelector()->selected(), models::ProfilePrivacy::Public);
        // Rows are picked by position: index 2, the third, has to stay the private one.
        QTest::mouseClick(screen->privacySelector()->rows().at(2), Qt::LeftButton);
        // Compared without any wait: the cache entry must change within the click itself, before
        // the backend has answered. The stored row is polled for only afterwards.
        QCOMPARE(user.session->auth().userCacheProvider.read()->value(user.id())->profilePrivacy,
            models::ProfilePrivacy::Private);
        QVERIFY(waitUntil([&] { return ownRow(user)[s(u"profile_privacy")].toString() == s(u"private"); }));
        closeEditor(user);
        // Opened again, the editor starts from the cache.
        screen = openProfile(user);
        QCOMPARE(screen->privacySelector()->selected(), models::ProfilePrivacy::Private);
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

void TestProfileBackend::aChangedPasswordSignsIn()
{
    try {
        SettingsUser user(s(u"pwd"));
        openProfile(user);
        user.click(s(u"profile.changePassword"));
        ui::kit::Modal *dialog = user.waitForModal(s(u"changePassword"));
        QVERIFY(dialog);
        // Both fields match, so the current password is the only thing left that can refuse the
        // update.
        dialog->findChild<QLineEdit *>(s(u"changePassword.new"))->setText(s(u"n3w-Secret!"));
        dialog->findChild<QLineEdit *>(s(u"changePassword.confirm"))->setText(s(u"n3w-Secret!"));
        // Someone at the signed-in client who does not know the password changes nothing.
        auto *current = dialog->findChild<QLineEdit *>(s(u"changePassword.current"));
        current->setText(s(u"a guess"));
        user.click(s(u"changePassword.update"));
        auto *error = dialog->findChild<QLabel *>(s(u"changePassword.error"));
        QVERIFY(waitUntil([&] { return error->isVisible(); }));
        QCOMPARE(error->text(), s(u"Incorrect password."));
        // A refusal keeps the dialog open with its input, which is why the second try below only
        // replaces the current password.
        QCOMPARE(user.layer->top(), dialog);
        // The password as it was set, spaces and all, proves the user.
        current->setText(s(u"correct horse 1"));
        user.click(s(u"changePassword.update"));
        QVERIFY(waitUntil([&] { return user.snacks->currentText() == s(u"Password updated"); }));
        // The one modal left is the profile editor; the password dialog closed itself.
        QCOMPARE(user.layer->modals().size(), 1);
        // The client's own session went on untouched by the check.
        QVERIFY(user.errors.isEmpty());
        QVERIFY(user.session->auth().isAuthenticatedProvider.read());

        // Signs in through a separate client, so the result rests on the new password and not on
        // the session that is already open. Equal ids show that it is the same account.
        ClientUser other(s(u"oth"));
        const QString email = user.username.toLower() + s(u"@example.com");
        runTask(other.session->client().auth().signInWithPassword(email, s(u"n3w-Secret!")));
        QCOMPARE(other.session->client().auth().user()->id(), user.session->client().auth().user()->id());
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}

void TestProfileBackend::deletingTheAccountSignsOutToTheLoginPage()
{
    try {
        SettingsUser user(s(u"del"));
        // Id and email are taken while the user still exists; both are needed after the deletion.
        const QString id = user.id();
        const QString email = user.username.toLower() + s(u"@example.com");
        openProfile(user);
        user.click(s(u"profile.deleteAccount"));
        ui::kit::Modal *confirm = user.waitForModal(s(u"deleteAccount"));
        QVERIFY(confirm);
        QTest::mouseClick(confirm->findChild<QWidget *>(s(u"deleteAccount.confirm")), Qt::LeftButton);
        auto &auth = user.session->auth();
        QVERIFY(waitUntil([&] { return !auth.isAuthenticatedProvider.read(); }));
        // Signed out, the routes lead to the sign-in page.
        QCOMPARE(ui::shell::Router::redirect(auth.authLoadingProvider.read(), false, s(u"/")), s(u"/login"));
        QVERIFY(!auth.currentUserProvider.read());
        QVERIFY(user.errors.isEmpty());

        // The row and the sign-in are gone.
        ClientUser other(s(u"oth"));
        // Asked through another user's client, since the deleted user's session is signed out.
        QVERIFY(rowsWhere(other.session->client(), s(u"users"), s(u"id"), id).isEmpty());
        // Only an AuthError counts as a refusal. Any other exception derived from std::exception,
        // such as one for a lost connection, reaches the outer handler and fails the test.
        bool refused = false;
        try {
            runTask(other.session->client().auth().signInWithPassword(email, s(u"correct horse 1")));
        } catch (const core::AuthError &) {
            refused = true;
        }
        QVERIFY(refused);
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
}
