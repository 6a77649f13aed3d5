/*
 * Drives sign-up, sign-in, refresh, password change and sign-out over HTTP against a running
 * gateway, and compares the answers with the rows in its database. initTestCase starts one gateway
 * that the later tests share, so accounts, failed sign-ins and the position of the clock carry
 * over from test to test. Tests that need an account therefore sign up one under a name of their
 * own and work with the tokens and ids in the returned Account. Token lifetimes and the sign-in
 * throttle are tested by moving the fixture's clock, so a token issued after such a move counts
 * from the new time.
 */
#include "tst_auth_service.h"

#include "gateway/jwt.h"
#include "support/coro_test.h"

#include <QJsonDocument>
#include <QTest>

#include <memory>

using namespace quenli::testing;

namespace {

// A token without the expected claims makes the caller's comparisons fail: a missing text claim
// reads as an empty string, and missing "exp" and "iat" differ by 0 instead of 1.
QJsonObject claimsOf(const QString &token, const QByteArray &secret)
{
    return quenli::gateway::jwt::verify(token.toLatin1(), secret, 0).claims;
}

} // namespace

// Qt Test calls this slot once before the first test. If a check in it fails, the remaining tests
// are not run, so they can use m_fixture without testing it for null.
void TestAuthService::initTestCase()
{
    // One second, as the shortest setting; the test clock decides when it has passed.
    m_fixture = std::make_unique<GatewayFixture>(1);
    QString error;
    QVERIFY2(m_fixture->start(&error), qPrintable(error));
}

void TestAuthService::signUpGivesSessionAndProfile()
{
    const Account account = m_fixture->signUp(QStringLiteral("Alice"));
    QVERIFY(!account.accessToken.isEmpty());
    QVERIFY(account.refreshToken.size() >= 12);
    // userId is the key of the profile in public.users, authId the key of the account in
    // auth.users. Sign-up has to create both rows, and the two ids are not interchangeable in the
    // queries below.
    QVERIFY2(!account.userId.isEmpty(), "the profile row was not created from the metadata");
    QCOMPARE(
        m_fixture->sql(QStringLiteral("select username from public.users where id::text = $1"), { account.userId }),
        account.username);

    const QJsonObject claims = claimsOf(account.accessToken, m_fixture->config().jwtSecret);
    // The token names the account, not the profile, so "sub" is compared with authId.
    QCOMPARE(claims.value(u"sub").toString(), account.authId);
    QCOMPARE(claims.value(u"role").toString(), QStringLiteral("authenticated"));
    QCOMPARE(claims.value(u"aud").toString(), QStringLiteral("authenticated"));
    // The difference is the lifetime of one second that initTestCase passed to the fixture;
    // changing it there means changing it here and in the tests that move the clock by two
    // seconds.
    QCOMPARE(claims.value(u"exp").toInteger() - claims.value(u"iat").toInteger(), 1);
    QVERIFY(!claims.value(u"session_id").toString().isEmpty());

    // Only a hash of the refresh token is kept, and no password in the clear.
    QCOMPARE(m_fixture->sql(QStringLiteral("select count(*) from auth.refresh_tokens where token_hash = $1"),
                 { account.refreshToken }),
        QStringLiteral("0"));
    // Bcrypt hashes start with "$2", whichever variant wrote them; passwordsAreHashedAtCostTen
    // checks the variant and the cost.
    QVERIFY(
        m_fixture
            ->sql(QStringLiteral("select encrypted_password from auth.users where id::text = $1"), { account.authId })
            .startsWith(u"$2"));
}

// Qt Test runs signUpRefusals once for each row added here. The column names are looked up as text
// by QFETCH and QTEST, so renaming one here without the other fails at run time, not at compile
// time.
void TestAuthService::signUpRefusals_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("username");
    QTest::addColumn<int>("padding"); // bytes of extra metadata
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");

    // Five characters are too few and give 422, while an empty password in the next row counts as
    // a missing field and gives 400.
    QTest::newRow("weak password") << QStringLiteral("weak@example.test") << QStringLiteral("12345")
                                   << QStringLiteral("weakling") << 0 << 422 << QStringLiteral("weak_password");
    QTest::newRow("no password") << QStringLiteral("none@example.test") << QStringLiteral("")
                                 << QStringLiteral("nopass") << 0 << 400 << QStringLiteral("validation_failed");
    QTest::newRow("bad e-mail") << QStringLiteral("not-an-address") << QStringLiteral("secret123")
                                << QStringLiteral("bademail") << 0 << 400 << QStringLiteral("email_address_invalid");
    // An unusable user name is answered with 500 rather than 400, here and in the next row. The
    // row count in signUpRefusals matters most for these two: the failure must not leave an
    // account without a profile behind.
    QTest::newRow("no user name") << QStringLiteral("nameless@example.test") << QStringLiteral("secret123")
                                  << QStringLiteral("") << 0 << 500 << QStringLiteral("unexpected_failure");
    QTest::newRow("invalid user name") << QStringLiteral("spaces@example.test") << QStringLiteral("secret123")
                                       << QStringLiteral("has spaces") << 0 << 500
                                       << QStringLiteral("unexpected_failure");
    // bcrypt would keep only the first 72 bytes: 36 two-byte characters are 72, 37 are too many.
    QTest::newRow("password over 72 bytes")
        << QStringLiteral("long@example.test") << QString(37, QChar(0xe9)) << QStringLiteral("longpass") << 0 << 400
        << QStringLiteral("validation_failed");
    QTest::newRow("NUL inside the e-mail")
        << QStringLiteral("nul%1@example.test").arg(QChar(0)) << QStringLiteral("secret123")
        << QStringLiteral("nulmail") << 0 << 400 << QStringLiteral("validation_failed");
    QTest::newRow("line break inside the e-mail")
        << QStringLiteral("a\nb@example.test") << QStringLiteral("secret123") << QStringLiteral("breakmail") << 0 << 400
        << QStringLiteral("validation_failed");
    // The 5000 bytes of padding alone exceed the 4096 allowed, so the length of the user name does
    // not matter here.
    QTest::newRow("metadata over 4 KB") << QStringLiteral("heavy@example.test") << QStringLiteral("secret123")
                                        << QStringLiteral("heavy") << 5000 << 400
                                        << QStringLiteral("validation_failed");
}

void TestAuthService::signUpRefusals()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, username);
    QFETCH(int, padding);
    QJsonObject data { { QStringLiteral("username"), username } };
    // Rows with no padding send the user name as their sole metadata, so that their refusal comes
    // from the field the row is about.
    if (padding > 0)
        data.insert(QStringLiteral("bio"), QString(padding, u'x'));
    const Reply reply = m_fixture->postJson(QStringLiteral("/auth/v1/signup"),
        { { QStringLiteral("email"), email }, { QStringLiteral("password"), password },
            { QStringLiteral("data"), data } });
    QTEST(reply.status, "status");
    QTEST(reply.json().value(u"error_code").toString(), "code");
    // A refusal has to leave nothing behind: an account row kept after an error would occupy the
    // address for a later attempt.
    QCOMPARE(m_fixture->sql(QStringLiteral("select count(*) from auth.users where email = $1"), { email }),
        QStringLiteral("0"));
}

// Both failures must give the same answer, or the reply would tell whether an address has an
// account. The wrong password is tried on an existing address, and a valid password on one that
// was not signed up.
void TestAuthService::wrongPasswordAndUnknownEmailLookAlike()
{
    const Account account = m_fixture->signUp(QStringLiteral("bob"));
    const Reply wrong = m_fixture->passwordGrant(account.email, QStringLiteral("not-the-password"));
    const Reply unknown = m_fixture->passwordGrant(QStringLiteral("nobody@example.test"), account.password);
    QCOMPARE(wrong.status, 400);
    QCOMPARE(wrong.json(),
        QJsonDocument::fromJson(R"({"code":400,"error_code":"invalid_credentials",)"
                                R"("msg":"Invalid login credentials"})")
            .object());
    QCOMPARE(unknown.status, wrong.status);
    // The raw bytes are compared, not the parsed objects, so that a different order of keys or
    // spacing would show as well.
    QCOMPARE(unknown.body, wrong.body);

    // The versioned form, for clients that ask for it.
    const Reply versioned = m_fixture->send("POST", QStringLiteral("/auth/v1/token?grant_type=password"),
        QJsonDocument(QJsonObject { { QStringLiteral("email"), account.email },
                          { QStringLiteral("password"), QStringLiteral("x") } })
            .toJson(),
        {}, { { "X-Supabase-Api-Version", "2024-01-01" } });
    // With the version header "code" holds the error name as text; in the older form above it
    // holds the number 400, and the name is in "error_code".
    QCOMPARE(versioned.json().value(u"code").toString(), QStringLiteral("invalid_credentials"));
    QCOMPARE(versioned.headers.value("x-supabase-api-version"), QByteArray("2024-01-01"));

    // E-mail addresses match whatever their case.
    QCOMPARE(m_fixture->passwordGrant(account.email.toUpper(), account.password).status, 200);
}

// Counts calls of the database function crypt around a sign-in with an unknown address. If the
// gateway answered without that check, the shorter time would give away that the address has no
// account, even though the reply is the same.
void TestAuthService::unknownEmailStillRunsThePasswordCheck()
{
    // Function calls are counted for connections opened from here on: a
    // gateway of its own, so every check it runs is seen.
    m_fixture->sql(QStringLiteral("alter role current_user set track_functions = 'all'"));
    // This gateway has to start between setting and resetting track_functions: a role's setting is
    // read when a session begins, and sessions already open keep the value they have.
    auto counted = std::make_unique<GatewayFixture>();
    QString error;
    QVERIFY2(counted->start(&error), qPrintable(error));
    m_fixture->sql(QStringLiteral("alter role current_user reset track_functions"));
    // The view has no row for crypt until a call has been counted, and the sum over no rows is
    // null; coalesce turns that into 0 so that the first reading is a number.
    auto checks = [&] {
        return m_fixture
            ->sql(QStringLiteral("select coalesce(sum(calls), 0) from pg_stat_user_functions where funcname = 'crypt'"))
            .toLongLong();
    };
    // The baseline has to be read before the sign-in, since the view adds up calls from earlier
    // sessions too.
    const qint64 before = checks();
    QCOMPARE(counted->passwordGrant(QStringLiteral("nobody-at-all@example.test"), QStringLiteral("guess")).status, 400);
    // An idle backend holds its statistics back for up to ten seconds; one
    // that exits reports them at once.
    counted.reset();
    // The exiting backends report on their own schedule, so the counter is polled until it passes
    // the baseline instead of being read once.
    QVERIFY2(waitUntil([&] { return checks() > before; }), "no bcrypt check ran for an unknown address");
}

// A refresh token works for one exchange and is replaced by the next one. The test follows a
// session from sign-up through one exchange, then presents the spent token and looks at what that
// does to its successor.
void TestAuthService::refreshRotatesAndRefusesOldTokens()
{
    const Account account = m_fixture->signUp(QStringLiteral("carol"));
    const Reply first = m_fixture->refreshGrant(account.refreshToken);
    QCOMPARE(first.status, 200);
    const QString next = first.json().value(u"refresh_token").toString();
    QVERIFY(!next.isEmpty() && next != account.refreshToken);
    QCOMPARE(first.json().value(u"user").toObject().value(u"id").toString(), account.authId);

    // The order matters: the successor has not been used at this point, so its refusal further
    // down can come from nothing but this second use of the old token.
    const Reply reused = m_fixture->refreshGrant(account.refreshToken);
    QCOMPARE(reused.status, 400);
    QCOMPARE(reused.json().value(u"error_code").toString(), QStringLiteral("refresh_token_already_used"));
    // Reuse means a copy is out there: the whole session ends, the newer token too.
    const Reply afterReuse = m_fixture->refreshGrant(next);
    QCOMPARE(afterReuse.status, 400);
    QCOMPARE(
        afterReuse.json().value(u"msg").toString(), QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));

    // Sixteen letters have the shape of a token and are looked up without success, while the five
    // of "short" fall below the minimum of twelve and are refused for their form. The two cases
    // give different error codes.
    QCOMPARE(m_fixture->refreshGrant(QStringLiteral("abcdefghijklmnop")).json().value(u"error_code").toString(),
        QStringLiteral("refresh_token_not_found"));
    QCOMPARE(m_fixture->refreshGrant(QStringLiteral("short")).json().value(u"error_code").toString(),
        QStringLiteral("validation_failed"));
}

void TestAuthService::accessTokenExpires()
{
    const Account account = m_fixture->signUp(QStringLiteral("dave"));
    QCOMPARE(m_fixture->send("GET", QStringLiteral("/auth/v1/user"), {}, account.accessToken).status, 200);
    // Two seconds take the clock past the lifetime of one second, with no real waiting. The clock
    // is not set back, so later tests go on from here.
    m_fixture->clock.advance(std::chrono::seconds(2));
    const Reply expired = m_fixture->send("GET", QStringLiteral("/auth/v1/user"), {}, account.accessToken);
    QCOMPARE(expired.status, 403);
    QCOMPARE(expired.json().value(u"error_code").toString(), QStringLiteral("bad_jwt"));
    // The refresh token outlives the access token.
    const Reply refreshed = m_fixture->refreshGrant(account.refreshToken);
    QCOMPARE(refreshed.status, 200);
    // The new access token has to be valid at the moved time, which shows that its lifetime starts
    // at the refresh and not at the sign-up.
    QCOMPARE(
        m_fixture->send("GET", QStringLiteral("/auth/v1/user"), {}, refreshed.json().value(u"access_token").toString())
            .status,
        200);
}

void TestAuthService::userReadAndPasswordChange()
{
    const Account account = m_fixture->signUp(QStringLiteral("erin"));
    const Reply user = m_fixture->send("GET", QStringLiteral("/auth/v1/user"), {}, account.accessToken);
    QCOMPARE(user.json().value(u"email").toString(), account.email);
    QCOMPARE(user.json().value(u"user_metadata").toObject().value(u"username").toString(), account.username);
    // The password hash is stored in the same table as the e-mail address, so a reply that passed
    // on the whole row would expose it.
    QVERIFY(!user.json().contains(u"encrypted_password"));

    QCOMPARE(m_fixture->send("GET", QStringLiteral("/auth/v1/user")).status, 403); // the anonymous key is nobody
    // An empty Authorization header counts as no credentials and gives 401, whereas the anonymous
    // key above is a readable token without a user and gives 403.
    const Reply missing = m_fixture->send("GET", QStringLiteral("/auth/v1/user"), {}, {}, { { "Authorization", "" } });
    QCOMPARE(missing.status, 401);

    auto put = [&](const QJsonObject &body) {
        return m_fixture->send(
            "PUT", QStringLiteral("/auth/v1/user"), QJsonDocument(body).toJson(), account.accessToken);
    };
    // The refused changes come before the accepted one on purpose: account.password must still be
    // the current password here for the gateway to see that it is the same.
    QCOMPARE(put({ { QStringLiteral("password"), account.password } }).json().value(u"error_code").toString(),
        QStringLiteral("same_password"));
    QCOMPARE(put({ { QStringLiteral("password"), QStringLiteral("abc") } }).status, 422);
    // 73 one-byte letters are one more than the 72 bytes bcrypt takes into account. The message
    // speaks of characters, but the sign-up row with 37 two-byte characters shows that bytes are
    // counted.
    const Reply tooLong = put({ { QStringLiteral("password"), QString(73, u'a') } });
    QCOMPARE(tooLong.status, 400);
    QCOMPARE(tooLong.json().value(u"msg").toString(), QStringLiteral("Password cannot be longer than 72 characters"));
    QCOMPARE(put({ { QStringLiteral("data"), QJsonObject { { QStringLiteral("bio"), QString(5000, u'x') } } } })
                 .json()
                 .value(u"error_code")
                 .toString(),
        QStringLiteral("validation_failed"));
    const Reply changed = put({ { QStringLiteral("password"), QStringLiteral("another-secret") } });
    QCOMPARE(changed.status, 200);
    QCOMPARE(changed.json().value(u"id").toString(), account.authId);
    // Signing in with both passwords shows that the change replaced the stored hash; the 200 above
    // would not prove that by itself.
    QCOMPARE(m_fixture->passwordGrant(account.email, account.password).status, 400);
    QCOMPARE(m_fixture->passwordGrant(account.email, QStringLiteral("another-secret")).status, 200);
}

// Sign-up and the password sign-in that follows give the same account two separate sessions, so
// the test can end one and watch the other.
void TestAuthService::logoutEndsTheSession()
{
    const Account account = m_fixture->signUp(QStringLiteral("frank"));
    const Reply other = m_fixture->passwordGrant(account.email, account.password);
    QCOMPARE(
        m_fixture->send("POST", QStringLiteral("/auth/v1/logout?scope=local"), {}, account.accessToken).status, 204);
    QCOMPARE(m_fixture->refreshGrant(account.refreshToken).status, 400);
    // The clock has not moved, so the token itself is still valid; the refusal shows that this
    // route also looks up the session. REST reads do not, as restReadsFollowTheTokenItself shows.
    const Reply gone = m_fixture->send("GET", QStringLiteral("/auth/v1/user"), {}, account.accessToken);
    QCOMPARE(gone.json().value(u"error_code").toString(), QStringLiteral("session_not_found"));
    // A local sign-out leaves the other session alone; a global one ends it.
    const QString otherToken = other.json().value(u"access_token").toString();
    QCOMPARE(m_fixture->send("GET", QStringLiteral("/auth/v1/user"), {}, otherToken).status, 200);
    QCOMPARE(m_fixture->send("POST", QStringLiteral("/auth/v1/logout"), {}, otherToken).status, 204);
    QCOMPARE(m_fixture->refreshGrant(other.json().value(u"refresh_token").toString()).status, 400);

    // After the account is gone, sign-out still succeeds.
    const Account deleted = m_fixture->signUp(QStringLiteral("gina"));
    m_fixture->sql(QStringLiteral("delete from auth.users where id::text = $1"), { deleted.authId });
    // The token is still valid although its account is gone. A client that signs out wants to end
    // up signed out, so the gateway answers 204 as usual.
    QCOMPARE(m_fixture->send("POST", QStringLiteral("/auth/v1/logout"), {}, deleted.accessToken).status, 204);
}

// REST reads take a token for what it says, however often it was seen: a
// changed one is refused right after the real one was accepted, sign-out
// ends the session but not an access token already issued (as before), and
// the token is refused from the second its "exp" comes.
void TestAuthService::restReadsFollowTheTokenItself()
{
    const Account account = m_fixture->signUp(QStringLiteral("hana"));
    const QString read = QStringLiteral("/rest/v1/users?select=id&id=eq.") + account.userId;
    const auto readAs = [&](const QString &token) { return m_fixture->send("GET", read, {}, token); };
    // Several, so that every worker thread has seen the token.
    for (int i = 0; i < 8; ++i)
        QCOMPARE(readAs(account.accessToken).array().size(), 1);

    QString changed = account.accessToken;
    // The third character from the end lies in the signature. The last one would be a poor choice,
    // because in base64url it can carry unused bits, and changing those would leave the signature
    // as it was. Swapping A and B makes sure the character really differs.
    changed[changed.size() - 3] = changed[changed.size() - 3] == u'A' ? u'B' : u'A';
    const Reply forged = readAs(changed);
    QCOMPARE(forged.status, 401);
    QCOMPARE(forged.json().value(u"code").toString(), QStringLiteral("PGRST301"));

    QCOMPARE(m_fixture->send("POST", QStringLiteral("/auth/v1/logout"), {}, account.accessToken).status, 204);
    QCOMPARE(readAs(account.accessToken).status, 200);

    m_fixture->clock.advance(std::chrono::seconds(2));
    // Repeated like the reads above, so that workers which accepted this token before are asked
    // again after its end.
    for (int i = 0; i < 8; ++i) {
        const Reply expired = readAs(account.accessToken);
        QCOMPARE(expired.status, 401);
        QCOMPARE(expired.json().value(u"code").toString(), QStringLiteral("PGRST303"));
    }
}

// A handful of wrong passwords for one account, and the next attempts are
// refused without a check, the right password too, until the failures age
// out; other accounts are not held up. The login function counts with it.
void TestAuthService::passwordSignInIsThrottled()
{
    const Account target = m_fixture->signUp(QStringLiteral("target"));
    const Account bystander = m_fixture->signUp(QStringLiteral("bystander"));
    // Four failures here and one through the login function make five. The function must add to
    // the same count, or the correct password below would still be let in.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(m_fixture->passwordGrant(target.email, QStringLiteral("guess-%1").arg(i)).status, 400);
    // The fifth failure comes through the login function, by user name.
    const Reply byName = m_fixture->postJson(QStringLiteral("/functions/v1/login"),
        { { QStringLiteral("identifier"), target.username }, { QStringLiteral("password"), QStringLiteral("guess") } });
    QCOMPARE(byName.status, 400);

    // The address is sent in upper case to show that a change of case does not start a new count.
    // The password is the right one, so 429 can come from the throttle alone.
    const Reply held = m_fixture->passwordGrant(target.email.toUpper(), target.password);
    QCOMPARE(held.status, 429);
    QCOMPARE(held.json().value(u"error_code").toString(), QStringLiteral("over_request_rate_limit"));
    QCOMPARE(
        m_fixture
            ->postJson(QStringLiteral("/functions/v1/login"),
                { { QStringLiteral("identifier"), target.username }, { QStringLiteral("password"), target.password } })
            .status,
        429);
    QCOMPARE(m_fixture->passwordGrant(bystander.email, bystander.password).status, 200);

    // Sixteen minutes are enough for the five failures to age out. The attempts refused with 429
    // in between must not have prolonged the wait.
    m_fixture->clock.advance(std::chrono::minutes(16));
    QCOMPARE(m_fixture->passwordGrant(target.email, target.password).status, 200);
}

void TestAuthService::passwordsAreHashedAtCostTen()
{
    const Account account = m_fixture->signUp(QStringLiteral("hashed"));
    // SQL counts characters from 1, so this takes the first seven: "$2a$" names the bcrypt variant
    // and "10$" the cost. A higher cost would slow down each sign-in, a lower one would make
    // guessing cheaper.
    QCOMPARE(
        m_fixture->sql(QStringLiteral("select substr(encrypted_password, 1, 7) from auth.users where id::text = $1"),
            { account.authId }),
        QStringLiteral("$2a$10$"));
}
