/*
 * Checks how an API key and a bearer token turn into a caller or a failure, and then the built-in
 * default keys and the parsing of options. The tokens are signed here around one fixed time, which
 * also sets the manual clock given to RequestAuth, so expiry does not depend on the day of the
 * run. A data row becomes the headers or query of a request, goes through authenticate, and is
 * compared by failure first, then by role and subject or by the error message.
 */
#include "tst_request_auth.h"

#include "core/clock.h"
#include "gateway/config.h"
#include "gateway/jwt.h"
#include "gateway/request_auth.h"

#include <QJsonObject>
#include <QTest>

using namespace quenli;
using namespace quenli::gateway;

namespace {

// In seconds, as JWT expiry is counted; the clock below takes microseconds, hence the factor of
// 1'000'000 there.
constexpr qint64 now = 1'800'000'000;
const QByteArray secret = "test-secret";

QByteArray token(const QJsonObject &claims, const QByteArray &key = secret)
{
    return jwt::sign(claims, key);
}

// JSON numbers are doubles, which hold whole seconds of this size exactly.
QByteArray claimsToken(const QString &role, qint64 exp)
{
    return token({ { QStringLiteral("role"), role }, { QStringLiteral("exp"), double(exp) } });
}

// Swaps the last character but one for a different one. The very last can carry unused bits in
// unpadded base64url, so changing it might leave the decoded signature the same. Needs a text of
// at least two characters.
QByteArray tamper(QByteArray jwtText)
{
    jwtText[jwtText.size() - 2] = jwtText[jwtText.size() - 2] == 'A' ? 'B' : 'A';
    return jwtText;
}

// Ends in a dot with nothing behind it, so the token still has three parts and has to be refused
// for its missing signature, not for its shape.
QByteArray unsignedToken()
{
    const auto b64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
    return QByteArray(R"({"alg":"none","typ":"JWT"})").toBase64(b64) + '.'
        + QByteArray(R"({"role":"service_role"})").toBase64(b64) + '.';
}

} // namespace

void TestRequestAuth::resolvesCaller_data()
{
    // Made with the same role, expiry and secret as the keys that resolvesCaller gives to
    // RequestAuth.
    const QByteArray anon = claimsToken(QStringLiteral("anon"), now + 3600);
    const QByteArray service = claimsToken(QStringLiteral("service_role"), now + 3600);
    const QByteArray user = token({ { QStringLiteral("role"), QStringLiteral("authenticated") },
        { QStringLiteral("sub"), QStringLiteral("6f1c0c4e-0000-4000-8000-000000000001") },
        { QStringLiteral("exp"), double(now + 60) } });

    QTest::addColumn<QByteArray>("apikey");
    QTest::addColumn<QByteArray>("authorization");
    QTest::addColumn<QByteArray>("queryApikey");
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("sub");

    const auto ok = int(AuthFailure::None);
    QTest::newRow("anon key alone") << anon << QByteArray() << QByteArray() << ok << "anon" << QString();
    QTest::newRow("anon key as bearer") << anon << "Bearer " + anon << QByteArray() << ok << "anon" << QString();
    QTest::newRow("service key") << service << "Bearer " + service << QByteArray() << ok << "service_role" << QString();
    QTest::newRow("user token") << anon << "Bearer " + user << QByteArray() << ok << "authenticated"
                                << "6f1c0c4e-0000-4000-8000-000000000001";
    QTest::newRow("lower-case scheme") << anon << "bearer " + user << QByteArray() << ok << "authenticated"
                                       << "6f1c0c4e-0000-4000-8000-000000000001";
    QTest::newRow("key in the query") << QByteArray() << QByteArray() << anon << ok << "anon" << QString();
    // A good user token does not stand in for the key.
    QTest::newRow("no key") << QByteArray() << "Bearer " + user << QByteArray() << int(AuthFailure::MissingApiKey)
                            << QString() << QString();
    // Correctly signed with the right secret, yet not accepted in the place of a key.
    QTest::newRow("user token is no api key")
        << user << QByteArray() << QByteArray() << int(AuthFailure::InvalidApiKey) << QString() << QString();
    // The expiry equals the current second and already counts as expired: a token is valid only
    // before exp.
    QTest::newRow("expired") << anon << "Bearer " + claimsToken(QStringLiteral("authenticated"), now) << QByteArray()
                             << int(AuthFailure::ExpiredToken) << QString() << QString();
    // 1e300 does not fit a 64-bit integer and converting it would be undefined, so it has to be
    // handled as a time far ahead.
    QTest::newRow("expiry past the integer range") << anon
                                                   << "Bearer "
            + token({ { QStringLiteral("role"), QStringLiteral("authenticated") }, { QStringLiteral("exp"), 1e300 } })
                                                   << QByteArray() << ok << "authenticated" << QString();
    QTest::newRow("tampered signature") << anon << "Bearer " + tamper(user) << QByteArray()
                                        << int(AuthFailure::InvalidToken) << QString() << QString();
    QTest::newRow("other secret") << anon
                                  << "Bearer " + token({ { QStringLiteral("role"), QStringLiteral("anon") } }, "x")
                                  << QByteArray() << int(AuthFailure::InvalidToken) << QString() << QString();
    QTest::newRow("alg none") << anon << "Bearer " + unsignedToken() << QByteArray() << int(AuthFailure::InvalidToken)
                              << QString() << QString();
    QTest::newRow("two parts") << anon << QByteArray("Bearer abc.def") << QByteArray()
                               << int(AuthFailure::MalformedToken) << QString() << QString();
    // The signature and expiry are good; the role alone is the reason for the refusal.
    QTest::newRow("superuser role") << anon << "Bearer " + claimsToken(QStringLiteral("postgres"), now + 60)
                                    << QByteArray() << int(AuthFailure::RoleNotAllowed) << QString() << QString();
}

void TestRequestAuth::resolvesCaller()
{
    QFETCH(QByteArray, apikey);
    QFETCH(QByteArray, authorization);
    QFETCH(QByteArray, queryApikey);
    QFETCH(int, failure);
    QFETCH(QString, role);
    QFETCH(QString, sub);

    core::ManualClock clock(core::UtcTime::fromMicroseconds(now * 1'000'000));
    const RequestAuth auth(secret, QString::fromLatin1(claimsToken(QStringLiteral("anon"), now + 3600)),
        QString::fromLatin1(claimsToken(QStringLiteral("service_role"), now + 3600)), clock);
    http::HttpRequest request;
    // The key needs no percent-encoding, as base64url text and dots may stand in a query as they
    // are.
    request.setTarget(queryApikey.isEmpty() ? QByteArray("/rest/v1/t") : "/rest/v1/t?apikey=" + queryApikey);
    // An empty column leaves the header out altogether instead of sending an empty one.
    if (!apikey.isEmpty())
        request.headers.append({ "apikey", apikey });
    if (!authorization.isEmpty())
        request.headers.append({ "authorization", authorization });

    const AuthResult result = auth.authenticate(request);
    QCOMPARE(int(result.failure), failure);
    if (result.ok()) {
        QCOMPARE(result.caller.role, role);
        QCOMPARE(result.caller.userId(), sub);
    } else {
        QVERIFY(!result.message.isEmpty());
        // The error must not quote the token. mid(7) cuts off "Bearer "; with nothing behind it
        // the search text is empty, which every string contains, so texts under 8 characters are
        // let through.
        QVERIFY(!result.message.contains(QString::fromLatin1(authorization.mid(7))) || authorization.size() < 8);
        // apiKeyError must have a value for the two key failures and for no other, so token
        // failures are not reported as key errors.
        QCOMPARE(RequestAuth::apiKeyError(result).has_value(),
            failure == int(AuthFailure::MissingApiKey) || failure == int(AuthFailure::InvalidApiKey));
    }
}

void TestRequestAuth::compiledDefaultsAreConsistent()
{
    const Config config = Config::defaults();
    QCOMPARE(config.anonKey.size(), 169);
    // The default keys must match the default secret and not have expired at the fixed time.
    const jwt::Verified anon = jwt::verify(config.anonKey.toLatin1(), config.jwtSecret, now);
    QVERIFY2(anon.ok(), qPrintable(anon.message));
    QCOMPARE(anon.claims.value(u"role").toString(), QStringLiteral("anon"));
    const jwt::Verified service = jwt::verify(config.serviceKey.toLatin1(), config.jwtSecret, now);
    QVERIFY(service.ok());
    QCOMPARE(service.claims.value(u"role").toString(), QStringLiteral("service_role"));
}

void TestRequestAuth::parsesCommandLine()
{
    // Passed in explicitly, so the variables of the machine running the test play no part.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("QUENLI_DB_URL"), QStringLiteral("postgresql://env@127.0.0.1:1/postgres"));
    environment.insert(QStringLiteral("QUENLI_GATEWAY_PORT"), QStringLiteral("7000"));
    QString error;
    // Covers both spellings, the value as the next argument and after an equals sign. The 0 has to
    // count as a given value, or the 7000 of the environment would stay.
    const auto config = Config::parse(
        { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--jwt-lifetime=5") }, environment, &error);
    QVERIFY2(config, qPrintable(error));
    QCOMPARE(config->port, quint16(0)); // the command line wins over the environment
    QCOMPARE(config->dbUrl, QStringLiteral("postgresql://env@127.0.0.1:1/postgres"));
    QCOMPARE(config->jwtLifetimeSeconds, 5);
    // With port 0 the real port is known only after listening, so the caller supplies it and the
    // URL must use it.
    QCOMPARE(config->publicUrlFor(4321).toString(), QStringLiteral("http://127.0.0.1:4321"));

    QVERIFY(!Config::parse({ QStringLiteral("--nope"), QStringLiteral("1") }, {}, &error));
    QVERIFY(error.contains(u"--nope"));
    // Ports end at 65535; cut to 16 bits, 70000 would pass unnoticed as 4464.
    QVERIFY(!Config::parse({ QStringLiteral("--port"), QStringLiteral("70000") }, {}, &error));
    QVERIFY(!Config::parse({ QStringLiteral("--port") }, {}, &error));

    // Private webhook targets are for development, off unless asked for.
    QVERIFY(!config->privateWebhooks);
    QVERIFY(Config::parse({ QStringLiteral("--private-webhooks"), QStringLiteral("on") }, {}, &error)->privateWebhooks);
    // An unknown word is an error and is not taken to mean off.
    QVERIFY(!Config::parse({ QStringLiteral("--private-webhooks"), QStringLiteral("maybe") }, {}, &error));
}
