/*
 * Runs the auth client against the local backend: sign-up, password sign-in, sign-in through a
 * function, token refresh and a session restored from storage. Each test makes an account with a
 * unique name, so accounts do not collide. Reading the account's own profile row is the recurring
 * proof that the current token is accepted. Each call is run to its end with runTask, so the
 * session and the last event can be checked straight after it.
 */
#include "tst_backend_auth.h"

#include "backend_fixture.h"
#include "core/errors.h"
#include "core/preferences.h"
#include "supabase/auth_client.h"
#include "supabase/functions_client.h"
#include "support/text.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using quenli::testing::s;

using namespace quenli;
using namespace quenli::supabase;
using namespace quenli::testing;

namespace {

struct Account {
    QString email;
    QString username;
    QString password = QStringLiteral("correct horse 1");
};

Account newAccount()
{
    Account account;
    account.username = unique(s(u"user"));
    account.email = account.username.toLower() + s(u"@example.com");
    return account;
}

// Needs a backend that returns a session from sign-up itself. Failure is thrown because a QTest
// check normally expands to a bare return, which a function returning a Session cannot use. The
// username travels as user data and is expected back in the profile row.
Session signUp(SupabaseClient &client, const Account &account)
{
    const SignUpResult result
        = runTask(client.auth().signUp(account.email, account.password, row({ { s(u"username"), account.username } })));
    if (!result.session)
        throw std::runtime_error("the local backend confirms sign-ups at once");
    return *result.session;
}

// The signed-in user's own profile row, read with the user's token.
std::optional<QJsonObject> ownProfile(SupabaseClient &client)
{
    // Requires a signed-in user, since user() is dereferenced. The filter is on auth_id, not the
    // row's own id, and a missing row gives an empty optional instead of an exception.
    return runTask(client.from(s(u"users")).select().eq(s(u"auth_id"), client.auth().user()->id()).maybeSingle());
}

} // namespace

void TestBackendAuth::signUpSignInAndOut()
{
    // Uses the anonymous key, so what the client may read depends on the signed-in user.
    BackendClient c(false);
    runTask(c.client.initialize());
    QList<AuthEvent> events;
    QObject context;
    // Subscribed after initialize(), so the list holds only what the calls below cause. The
    // context is declared after the list and destroyed before it.
    c.client.auth().subscribe(&context, [&](AuthEvent event, const std::optional<Session> &) { events.append(event); });

    const Account account = newAccount();
    signUp(c.client, account);
    QCOMPARE(events.last(), AuthEvent::SignedIn);
    const std::optional<QJsonObject> profile = ownProfile(c.client);
    QVERIFY(profile);
    QCOMPARE(profile->value(QLatin1String("username")).toString(), account.username);

    // Changed while signed in; the two sign-ins below then prove both halves, the old password
    // refused with 400 and the new one accepted.
    runTask(c.client.auth().updateUser(row({ { s(u"password"), s(u"another horse 2") } })));
    QCOMPARE(events.last(), AuthEvent::UserUpdated);
    runTask(c.client.auth().signOut());
    QCOMPARE(events.last(), AuthEvent::SignedOut);
    QVERIFY(!c.client.auth().session());

    try {
        runTask(c.client.auth().signInWithPassword(account.email, account.password));
        QFAIL("the old password must be refused");
    } catch (const core::AuthError &e) {
        QCOMPARE(e.status(), 400);
    }
    runTask(c.client.auth().signInWithPassword(account.email, s(u"another horse 2")));
    QCOMPARE(events.last(), AuthEvent::SignedIn);
    QVERIFY(ownProfile(c.client));
}

void TestBackendAuth::userNameSignInThroughFunction()
{
    BackendClient c(false);
    runTask(c.client.initialize());
    const Account account = newAccount();
    signUp(c.client, account);
    // Signing out first means the session found later can come only from the function's reply.
    runTask(c.client.auth().signOut());

    // A missing level in the reply becomes an empty object and finally an empty string, so the one
    // isEmpty() check covers the whole path session, refresh_token.
    const FunctionResponse reply = runTask(c.client.functions().invoke(
        s(u"login"), row({ { s(u"identifier"), account.username }, { s(u"password"), account.password } })));
    const QString refresh = reply.json()
                                .toObject()
                                .value(QLatin1String("session"))
                                .toObject()
                                .value(QLatin1String("refresh_token"))
                                .toString();
    QVERIFY(!refresh.isEmpty());
    // Only the refresh token is handed over and exchanged for a session, so the event is
    // TokenRefreshed, not SignedIn.
    runTask(c.client.auth().setSession(refresh));
    QCOMPARE(c.client.auth().lastEvent(), std::optional<AuthEvent>(AuthEvent::TokenRefreshed));
    QVERIFY(ownProfile(c.client));

    runTask(c.client.auth().signOut());
    try {
        runTask(c.client.functions().invoke(
            s(u"login"), row({ { s(u"identifier"), account.username }, { s(u"password"), s(u"wrong") } })));
        QFAIL("a wrong password must fail");
    } catch (const core::FunctionError &e) {
        // Accepts 400 to 499: the function may choose its client error, but a server failure such
        // as 500 fails the test.
        QVERIFY(e.status() >= 400 && e.status() < 500);
    }
}

void TestBackendAuth::expiredTokenIsRefreshedBeforeTheRequest()
{
    // The client's clock runs an hour ahead, so its fresh token looks expired.
    NetworkTransport transport;
    InMemorySecretStore secrets;
    // Starts at the real time so that the token's lifetime, set by the backend, is measured from a
    // matching moment. A hand-moved clock is why this test does not use BackendClient.
    core::ManualClock clock(core::UtcTime::fromDateTime(QDateTime::currentDateTimeUtc()));
    SupabaseClient client(ClientOptions { backend().url(), backend().anonKey() }, transport, secrets, clock);
    runTask(client.initialize());
    const Session first = signUp(client, newAccount());
    // Leaves 30 seconds of the stated lifetime: with expiresIn at 3600 the clock moves 3570
    // seconds. The token must already count as due for refresh.
    clock.advance(std::chrono::seconds(first.expiresIn - 30));

    // An ordinary read; nothing here asks for a refresh, so the event below shows that the request
    // triggered it.
    QVERIFY(ownProfile(client));
    QCOMPARE(client.auth().lastEvent(), std::optional<AuthEvent>(AuthEvent::TokenRefreshed));
    QVERIFY(client.auth().session()->refreshToken != first.refreshToken);
}

void TestBackendAuth::sessionSurvivesRestartOutsidePreferences()
{
    QTemporaryDir dir;
    const QString prefsPath = dir.filePath(s(u"preferences.json"));
    InMemorySecretStore credentials; // the system's credential store, kept across runs
    QString refreshToken;
    // Gives the file a known entry, so the later search for secrets runs on a file that was really
    // written.
    core::Preferences(prefsPath).setString(s(u"theme_mode"), s(u"dark"));
    // Runs share the credential store through this adapter.
    class Shared final : public SecretStore {
    public:
        // The fallback store takes ownership of its parts, so it gets this adapter and not the
        // credentials themselves.
        explicit Shared(InMemorySecretStore &store)
            : m_store(store)
        {
        }
        QCoro::Task<std::optional<QString>> read(QString key) override { return m_store.read(key); }
        QCoro::Task<> write(QString key, QString value) override { return m_store.write(key, value); }
        QCoro::Task<> remove(QString key) override { return m_store.remove(key); }

    private:
        // Held by reference, so the entries remain when a run destroys its adapter.
        InMemorySecretStore &m_store;
    };
    // One call stands for one program run: everything but the credentials and the preferences file
    // is built afresh and destroyed at the end. Each object is declared after those it refers to.
    const auto run = [&](const std::function<void(SupabaseClient &)> &body) {
        core::Preferences preferences(prefsPath);
        FallbackSecretStore store(
            std::make_unique<Shared>(credentials), std::make_unique<PreferencesSecretStore>(preferences));
        NetworkTransport transport;
        core::SystemClock clock;
        SupabaseClient client(ClientOptions { backend().url(), backend().anonKey() }, transport, store, clock);
        runTask(client.initialize());
        body(client);
        // Keeps the client alive until its session has been stored, which may happen after sign-up
        // returns. Without a session there is nothing to wait for.
        QVERIFY(waitUntil([&] { return !credentials.entries().isEmpty() || !client.auth().session(); }));
    };

    run([&](SupabaseClient &client) {
        QVERIFY(!client.auth().session());
        refreshToken = signUp(client, newAccount()).refreshToken;
    });
    run([&](SupabaseClient &client) {
        QVERIFY(client.auth().session());
        // The same refresh token shows that the session was restored as stored, with no new
        // sign-in or rotation.
        QCOMPARE(client.auth().session()->refreshToken, refreshToken);
        QVERIFY(ownProfile(client));
    });

    // Reads the raw file, so a token stored under an unexpected key is found too.
    QFile file(prefsPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray contents = file.readAll();
    QVERIFY(contents.contains("theme_mode"));
    QVERIFY(!contents.contains("auth-token"));
    QVERIFY(!contents.contains(refreshToken.toUtf8()));
}
