/*
 * Checks AuthService::signIn against scripted backend answers. Each test builds its own
 * ClientFixture, whose transport records the requests, so both the outcome and the traffic can be
 * compared. An identifier without "@" goes to the login function, and the tokens it returns are
 * then exchanged through a refresh; one with "@" goes to the password grant instead.
 */
#include "tst_auth_service.h"

#include "auth_fixture.h"
#include "core/errors.h"
#include "services/auth_service.h"

#include <QTest>

using namespace quenli;
using namespace quenli::testing;
using services::AuthService;

namespace {

// Undefined leaves a key out while Null writes it as null, so a missing token and a null token are
// separate cases.
QJsonObject session(const QJsonValue &access, const QJsonValue &refresh)
{
    QJsonObject s;
    if (!access.isUndefined())
        s.insert(QStringLiteral("access_token"), access);
    if (!refresh.isUndefined())
        s.insert(QStringLiteral("refresh_token"), refresh);
    return s;
}

const QString kLogin = QStringLiteral("/functions/v1/login");

} // namespace

void TestAuthService::usernameRejections_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    const QJsonObject good = session(QStringLiteral("a"), QStringLiteral("r"));
    // The first two rows are refused by their status; the others answer 200 with a body that must
    // not be accepted.
    QTest::newRow("failure status") << 401
                                    << jsonBytes(
                                           QJsonObject { { QStringLiteral("error"), QStringLiteral("no such user") } });
    QTest::newRow("server error") << 500 << QByteArray();
    QTest::newRow("no body") << 200 << QByteArray();
    QTest::newRow("not an object") << 200 << QByteArray("[1]");
    // The session here is complete, so only the "error" key can cause the refusal.
    QTest::newRow("error key beside tokens")
        << 200
        << jsonBytes(
               QJsonObject { { QStringLiteral("error"), QStringLiteral("x") }, { QStringLiteral("session"), good } });
    QTest::newRow("no session") << 200 << jsonBytes(QJsonObject { { QStringLiteral("user"), QJsonObject() } });
    QTest::newRow("session not an object")
        << 200 << jsonBytes(QJsonObject { { QStringLiteral("session"), QStringLiteral("a") } });
    QTest::newRow("null refresh token") << 200
                                        << jsonBytes(QJsonObject { { QStringLiteral("session"),
                                               session(QStringLiteral("a"), QJsonValue::Null) } });
    QTest::newRow("missing access token")
        << 200
        << jsonBytes(
               QJsonObject { { QStringLiteral("session"), session(QJsonValue::Undefined, QStringLiteral("r")) } });
}

void TestAuthService::usernameRejections()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    ClientFixture f;
    AuthService auth(f.client);
    f.transport.on("POST", kLogin, status, body);
    try {
        runTask(auth.signIn(QStringLiteral("ann"), QStringLiteral("pw")));
        // Reached only if signIn() completes; an exception of another type is not caught below.
        QFAIL("the sign-in must be refused");
    } catch (const core::PlainError &e) {
        // The text is the same for every row, so even a 500 reads as wrong credentials.
        QCOMPARE(e.message(), QStringLiteral("Incorrect username/email or password."));
        QCOMPARE(e.textForm(), QStringLiteral("Exception: Incorrect username/email or password."));
    }
    // One request means that a refused login never goes on to the token exchange.
    QCOMPARE(f.transport.requests().size(), 1);
    QVERIFY(!f.client.auth().session());
    QVERIFY(f.transport.unexpected().isEmpty());
}

void TestAuthService::usernameSignInEstablishesSession()
{
    ClientFixture f;
    AuthService auth(f.client);
    f.transport.on("POST", kLogin, 200,
        jsonBytes(QJsonObject {
            { QStringLiteral("session"), session(QStringLiteral("a-login"), QStringLiteral("r-login")) } }));
    // Answers the second step with different tokens, so the checks can tell which pair the session
    // ends up with.
    f.transport.on("POST", QStringLiteral("grant_type=refresh_token"), 200,
        tokenAnswer(QStringLiteral("a-new"), QStringLiteral("r-new"), kStartSeconds + 3600));

    runTask(auth.signIn(QStringLiteral("ann"), QStringLiteral("pw")));

    const QJsonObject sent = QJsonDocument::fromJson(f.transport.requests().at(0).body).object();
    QCOMPARE(sent,
        (QJsonObject { { QStringLiteral("identifier"), QStringLiteral("ann") },
            { QStringLiteral("password"), QStringLiteral("pw") } }));
    // Request 0 is the login; request 1 must carry the refresh token that login returned.
    QVERIFY(f.transport.requests().at(1).body.contains("r-login"));
    QVERIFY(f.client.auth().session());
    QCOMPARE(f.client.auth().session()->accessToken, QStringLiteral("a-new"));
    QCOMPARE(auth.currentAuthUser()->id(), QStringLiteral("u-1"));
}

void TestAuthService::usernameNetworkFailurePassesThrough()
{
    ClientFixture f;
    AuthService auth(f.client);
    // A time-out must stay a NetworkError and not turn into the message about wrong credentials.
    f.transport.onFailure("POST", kLogin, core::NetworkError::Kind::Timeout);
    QVERIFY_THROWS_EXCEPTION(core::NetworkError, runTask(auth.signIn(QStringLiteral("ann"), QStringLiteral("pw"))));
}

void TestAuthService::emailIdentifiersNeverCallLogin_data()
{
    QTest::addColumn<QString>("identifier");
    // The "@" alone decides the route, so the rows include identifiers that are no valid address.
    QTest::newRow("address") << QStringLiteral("ann@example.com");
    QTest::newRow("not an address") << QStringLiteral("ann@");
    QTest::newRow("at sign alone") << QStringLiteral("@");
}

void TestAuthService::emailIdentifiersNeverCallLogin()
{
    QFETCH(QString, identifier);
    ClientFixture f;
    AuthService auth(f.client);
    f.transport.on("POST", QStringLiteral("grant_type=password"), 400,
        R"({"error":"invalid_grant","error_description":"Invalid login credentials"})");
    // On this route the backend's refusal surfaces as an AuthError, unlike the PlainError for
    // usernames.
    QVERIFY_THROWS_EXCEPTION(core::AuthError, runTask(auth.signIn(identifier, QStringLiteral("pw"))));
    QCOMPARE(f.transport.count("POST", kLogin), 0);
    // The identifier must be sent unchanged, even when it is just "@".
    QVERIFY(QJsonDocument::fromJson(f.transport.requests().at(0).body).object().value(QStringLiteral("email"))
        == identifier);
}
