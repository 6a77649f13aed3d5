/*
 * Exercises sign-in and avatar storage through the service classes against the running backend.
 * Accounts come from `registered()`, which signs up through a client of its own and signs out, so
 * each test starts from an account without a session and opens a new client. The sign-in tests
 * look at the session, the profile and the requests sent. The avatar test follows one image
 * through upload, replacement and removal, and then asks the storage itself whether anything
 * remains.
 */
#include "tst_sign_in_backend.h"

#include "backend_fixture.h"
#include "core/errors.h"
#include "services/auth_service.h"
#include "services/storage_service.h"
#include "supabase/auth_client.h"
#include "supabase/storage_client.h"
#include "support/text.h"

#include <QBuffer>
#include <QImage>
#include <QJsonDocument>
#include <QTest>

using quenli::testing::s;

using namespace quenli;
using namespace quenli::testing;

namespace {

struct Account {
    QString email;
    QString username;
    QString password = QStringLiteral("correct horse 1");
};

// A fresh account, signed out again.
Account registered()
{
    Account account;
    account.username = unique(s(u"user"));
    // The address is derived from the unique name, so one random suffix keeps both the e-mail and
    // the user name distinct.
    account.email = account.username.toLower() + s(u"@example.com");
    BackendClient c(false);
    runTask(c.client.initialize());
    runTask(c.client.auth().signUp(account.email, account.password, row({ { s(u"username"), account.username } })));
    runTask(c.client.auth().signOut());
    return account;
}

int loginCalls(const QStringList &paths)
{
    return int(std::count_if(
        paths.cbegin(), paths.cend(), [](const QString &p) { return p.contains(u"/functions/v1/login"); }));
}

} // namespace

void TestSignInBackend::emailAndUserNameSignIn()
{
    const Account account = registered();
    // The same account signs in twice, each time on a new client: by e-mail with 0 calls to the
    // login function, then by user name with exactly 1.
    for (const QString &identifier : { account.email, account.username }) {
        BackendClient c(false);
        QStringList paths;
        // Set before `initialize()`, so the list also covers whatever the client requests while
        // starting.
        c.client.setRequestObserver([&paths](const supabase::RequestRecord &request) { paths.append(request.path); });
        runTask(c.client.initialize());
        services::AuthService auth(c.client);
        runTask(auth.signIn(identifier, account.password));
        QVERIFY(c.client.auth().session());
        const auto profile = runTask(auth.fetchProfile());
        QVERIFY(profile);
        QCOMPARE(profile->username, account.username);
        // An identifier with "@" never goes through the user-name function.
        QCOMPARE(loginCalls(paths), identifier.contains(u'@') ? 0 : 1);
    }
}

void TestSignInBackend::rejectedUserNameSignIn_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("password");
    // `known` is a placeholder that the test swaps for the real user name, which is random and
    // exists only after sign-up.
    QTest::newRow("wrong password") << s(u"known") << s(u"wrong password");
    QTest::newRow("unknown user") << s(u"nobody_at_all") << s(u"correct horse 1");
    QTest::newRow("empty password") << s(u"known") << QString();
}

void TestSignInBackend::rejectedUserNameSignIn()
{
    QFETCH(QString, identifier);
    QFETCH(QString, password);
    // Static, so one sign-up serves all the rows; the refused attempts do not change the account.
    static const Account account = registered();
    if (identifier == u"known")
        identifier = account.username;
    BackendClient c(false);
    runTask(c.client.initialize());
    services::AuthService auth(c.client);
    try {
        runTask(auth.signIn(identifier, password));
        QFAIL("sign-in succeeded");
    } catch (const core::QuenliError &error) {
        // Every row expects the same text, so the message does not reveal whether the name or the
        // password was wrong.
        QCOMPARE(error.message(), s(u"Incorrect username/email or password."));
    }
    QVERIFY(!c.client.auth().session());
}

void TestSignInBackend::avatarUploadAndRemoval()
{
    // An exception leaving a test slot would end the process, so the steps live in a helper and
    // anything thrown becomes an ordinary failure with its description.
    try {
        checkAvatarUploadAndRemoval();
    } catch (...) {
        QFAIL(qPrintable(core::describeException(std::current_exception())));
    }
}

void TestSignInBackend::checkAvatarUploadAndRemoval()
{
    const Account account = registered();
    BackendClient c(false);
    runTask(c.client.initialize());
    services::AuthService auth(c.client);
    runTask(auth.signIn(account.email, account.password));
    const QString userId = runTask(auth.fetchProfile())->id;

    // A small real PNG is encoded in memory, so the test needs no image file on disk.
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");

    services::StorageService storage(c.client);
    const QString stored = runTask(storage.uploadAvatar(userId, png, s(u"avatar.png")));
    // The stored value is bucket, user id and file name. `avatarObjectPath` drops the bucket:
    // `avatars/ID/avatar.png` becomes `ID/avatar.png`, the form that calls on the bucket take.
    QCOMPARE(stored, s(u"avatars/") + userId + s(u"/avatar.png"));
    QCOMPARE(services::avatarObjectPath(stored), userId + s(u"/avatar.png"));
    QCOMPARE(runTask(auth.fetchProfile())->avatarPath, std::optional<QString>(stored));
    // Uploading again replaces the object.
    QCOMPARE(runTask(storage.uploadAvatar(userId, png, s(u"avatar.png"))), stored);

    runTask(storage.removeAvatar(userId, stored));
    QVERIFY(!runTask(auth.fetchProfile())->avatarPath);
    // A second client makes this check, so it does not rest on the user's own session.
    BackendClient admin(true);
    // Nothing is left to remove: the object is gone.
    const QJsonArray left
        = runTask(admin.client.storage().from(s(u"avatars")).remove({ services::avatarObjectPath(stored) }));
    QVERIFY2(left.isEmpty(), QJsonDocument(left).toJson().constData());
}
