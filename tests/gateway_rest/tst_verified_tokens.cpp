/*
 * Holds the token cache to the full check: VerifiedTokens::verify and
 * RequestAuth::authenticateToken judge the same bytes at the same moment, and compareVerdicts
 * demands equal results. Each test builds a ManualClock, a RequestAuth on that clock and a cache
 * on that RequestAuth, so moving the clock moves the time for both checks. Time stands still in
 * between, which lets a test place expiry at an exact second.
 */
#include "tst_verified_tokens.h"

#include "core/clock.h"
#include "gateway/jwt.h"
#include "gateway/request_auth.h"
#include "gateway/verified_tokens.h"

#include <QJsonObject>
#include <QTest>

using namespace quenli;
using namespace quenli::gateway;

namespace {

constexpr qint64 start = 1'800'000'000;
const QByteArray secret = "test-secret";

// Token times are whole seconds while UtcTime is built from microseconds, so at(start + 1) lies
// 1,000,000 microseconds after at(start).
core::UtcTime at(qint64 seconds)
{
    return core::UtcTime::fromMicroseconds(seconds * 1'000'000);
}

QJsonObject claims(const QString &role, std::optional<qint64> exp, const QString &sub = QStringLiteral("u1"))
{
    QJsonObject claims { { QStringLiteral("role"), role }, { QStringLiteral("sub"), sub } };
    // Without a value the claim is left out altogether, which is not the same as an "exp" of 0.
    // The double is exact here, since times near 1,800,000,000 are far below 2^53.
    if (exp)
        claims.insert(QStringLiteral("exp"), double(*exp));
    return claims;
}

RequestAuth makeAuth(const core::Clock &clock)
{
    return RequestAuth(secret, QStringLiteral("anon-key"), QStringLiteral("service-key"), clock);
}

// The same verdict: refused alike, or the same caller.
void compareVerdicts(const AuthResult &cached, const AuthResult &full)
{
    // A failed QCOMPARE returns from this helper only, so callers that loop look at
    // currentTestFailed() afterwards to stop.
    QCOMPARE(int(cached.failure), int(full.failure));
    QCOMPARE(cached.message, full.message);
    QCOMPARE(cached.caller.role, full.caller.role);
    QCOMPARE(cached.caller.claims, full.caller.claims);
    QCOMPARE(cached.caller.token, full.caller.token);
}

} // namespace

// Through the cache, at each moment, a token gets what the full check gives
// it then: also after it was accepted and cached, once its "exp" has come.
void TestVerifiedTokens::verdictsMatchTheFullCheck_data()
{
    QTest::addColumn<QByteArray>("token");
    const auto b64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
    const QByteArray good = jwt::sign(claims(QStringLiteral("authenticated"), start + 60), secret);
    const QList<QByteArray> parts = good.split('.');
    QTest::newRow("authenticated, expires in a minute") << good;
    QTest::newRow("expires at the next second")
        << jwt::sign(claims(QStringLiteral("authenticated"), start + 1), secret);
    QTest::newRow("service role") << jwt::sign(claims(QStringLiteral("service_role"), start + 3600), secret);
    QTest::newRow("no exp") << jwt::sign(claims(QStringLiteral("anon"), std::nullopt), secret);
    QTest::newRow("expired already") << jwt::sign(claims(QStringLiteral("authenticated"), start - 1), secret);
    QTest::newRow("another key") << jwt::sign(claims(QStringLiteral("authenticated"), start + 60), "other");
    // Header and signature of the good token around the claims of another properly signed one:
    // each part is well formed, but this signature was computed over different claims.
    QTest::newRow("claims swapped under the signature") << parts[0] + '.'
            + jwt::sign(claims(QStringLiteral("service_role"), start + 60), secret).split('.')[1] + '.' + parts[2];
    QTest::newRow("role not allowed") << jwt::sign(claims(QStringLiteral("postgres"), start + 60), secret);
    // The closing dot leaves an empty signature, so the token still splits into three parts.
    QTest::newRow("unsigned") << QByteArray(R"({"alg":"none"})").toBase64(b64) + '.'
            + QByteArray(R"({"role":"service_role"})").toBase64(b64) + '.';
    QTest::newRow("not a token") << QByteArray("abc");
}

void TestVerifiedTokens::verdictsMatchTheFullCheck()
{
    QFETCH(QByteArray, token);
    core::ManualClock clock(at(start));
    const RequestAuth auth = makeAuth(clock);
    VerifiedTokens tokens(auth);
    // Start comes twice so that the second verdict can come from the cache. For an "exp" of start
    // + 60, 59 is the last second before it and 60 the moment it comes. The final step turns the
    // clock back, so a verdict has to follow the current time and not an earlier refusal.
    for (const qint64 now : { start, start, start + 1, start + 59, start + 60, start + 61, start }) {
        clock.set(at(now));
        compareVerdicts(tokens.verify(token), auth.authenticateToken(token));
        if (QTest::currentTestFailed()) {
            qInfo() << "at" << now - start << "s";
            return;
        }
    }
}

// A cached token does not vouch for any other: every one-byte change of it,
// and a trailing byte, is refused as the full check refuses it.
void TestVerifiedTokens::changedTokenIsCheckedAfresh()
{
    core::ManualClock clock(at(start));
    const RequestAuth auth = makeAuth(clock);
    VerifiedTokens tokens(auth);
    const QByteArray good = jwt::sign(claims(QStringLiteral("authenticated"), start + 60), secret);
    // Accepted first, so that the cache has seen the good token before its variants arrive.
    QVERIFY(tokens.verify(good).ok());
    QList<QByteArray> changed { good + 'A', good.chopped(1) };
    for (qsizetype i = 0; i < good.size(); ++i) {
        QByteArray variant = good;
        // An 'A' becomes 'B' and any other byte becomes 'A', so the variant is sure to differ at
        // position i, the dots between the parts included.
        variant[i] = variant[i] == 'A' ? 'B' : 'A';
        changed.append(variant);
    }
    for (const QByteArray &variant : std::as_const(changed)) {
        compareVerdicts(tokens.verify(variant), auth.authenticateToken(variant));
        if (QTest::currentTestFailed()) {
            qInfo() << "changed token" << variant;
            return;
        }
    }
    QVERIFY(tokens.verify(good).ok());
}

void TestVerifiedTokens::staysBoundedAndCorrect()
{
    core::ManualClock clock(at(start));
    const RequestAuth auth = makeAuth(clock);
    VerifiedTokens tokens(auth, 4);
    QList<QByteArray> issued;
    for (int i = 0; i < 10; ++i) {
        // Token i expires at start + 10 + i, so all ten are different and still valid while the
        // clock stays at start.
        issued.append(jwt::sign(
            claims(QStringLiteral("authenticated"), start + 10 + i, QStringLiteral("user-%1").arg(i)), secret));
        const AuthResult result = tokens.verify(issued.last());
        QVERIFY(result.ok());
        QCOMPARE(result.caller.userId(), QStringLiteral("user-%1").arg(i));
        QVERIFY(tokens.size() <= 4);
    }
    // Ten tokens went through four places, so some are no longer held. Those must be checked anew
    // and still give their own user.
    for (qsizetype i = 0; i < issued.size(); ++i)
        QCOMPARE(tokens.verify(issued[i]).caller.userId(), QStringLiteral("user-%1").arg(i));

    // Full of tokens that have expired: those make room first.
    VerifiedTokens full(auth, 4);
    for (int i = 0; i < 4; ++i)
        QVERIFY(full.verify(issued[i]).ok());
    // The four tokens held expire at start + 10 to start + 13, so all of them are past by now.
    clock.set(at(start + 30));
    QVERIFY(full.verify(jwt::sign(claims(QStringLiteral("authenticated"), start + 90), secret)).ok());
    // Had only one expired token made room for the new one, the size would still be 4.
    QCOMPARE(full.size(), 1);
    QCOMPARE(full.verify(issued.first()).failure, AuthFailure::ExpiredToken);
}
