/*
 * Checks the pure functions behind sign-in and calls, without a gateway or database: the making,
 * shape and hashing of refresh tokens, the choice between two error formats, and the parsing of
 * call room names. Tests with a _data slot run once per row, and the rows sit close to the limits,
 * so each shows one reason for acceptance or refusal.
 */
#include "tst_auth_tokens.h"

#include "gateway/auth/auth_error.h"
#include "gateway/auth/refresh_token.h"
#include "gateway/functions/livekit_grant.h"

#include <QJsonDocument>
#include <QSet>
#include <QTest>

using namespace quenli::gateway;

void TestAuthTokens::refreshTokensAreRandomAndHashed()
{
    // Duplicates collapse in a set, so a single repeated token would leave 49 entries and fail the
    // last check.
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString token = auth::newRefreshToken();
        QVERIFY(auth::isWellFormedRefreshToken(token));
        QCOMPARE(token.size(), 43);
        seen.insert(token);
        const QString hash = auth::refreshTokenHash(token);
        QCOMPARE(hash.size(), 64);
        QVERIFY(!hash.contains(token));
        // The same token must give the same hash each time, since the database keeps just the hash
        // and a presented token can be found by nothing else.
        QCOMPARE(auth::refreshTokenHash(token), hash);
    }
    QCOMPARE(seen.size(), 50);
}

void TestAuthTokens::refreshTokenShape_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("wellFormed");
    // Twelve characters are the minimum; the next row has eleven and is refused.
    QTest::newRow("legacy twelve") << QStringLiteral("abcdefghijkl") << true;
    QTest::newRow("too short") << QStringLiteral("abcdefghijk") << false;
    QTest::newRow("empty") << QString() << false;
    // With 15 characters here and 13 in the next row, both are long enough, so it is the quote and
    // the space that get them refused.
    QTest::newRow("quote") << QStringLiteral("abcdefghijkl'--") << false;
    QTest::newRow("space") << QStringLiteral("abcdefg hijkl") << false;
}

void TestAuthTokens::refreshTokenShape()
{
    QFETCH(QString, token);
    QTEST(auth::isWellFormedRefreshToken(token), "wellFormed");
}

void TestAuthTokens::errorBodyFollowsApiVersion_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no header, legacy")
        << QByteArray()
        << QStringLiteral(R"({"code":400,"error_code":"invalid_credentials","msg":"Invalid login credentials"})");
    QTest::newRow("current") << QByteArray(
        "2024-01-01") << QStringLiteral(R"({"code":"invalid_credentials","message":"Invalid login credentials"})");
    // The spaces around the date are deliberate: they must be ignored, and a date after 2024-01-01
    // selects the newer format as well.
    QTest::newRow("later") << QByteArray(" 2025-06-30 ")
                           << QStringLiteral(R"({"code":"invalid_credentials","message":"Invalid login credentials"})");
    QTest::newRow("older")
        << QByteArray("2023-12-31")
        << QStringLiteral(R"({"code":400,"error_code":"invalid_credentials","msg":"Invalid login credentials"})");
    QTest::newRow("garbage")
        << QByteArray("latest")
        << QStringLiteral(R"({"code":400,"error_code":"invalid_credentials","msg":"Invalid login credentials"})");
}

void TestAuthTokens::errorBodyFollowsApiVersion()
{
    QFETCH(QByteArray, version);
    QFETCH(QString, expected);
    const auth::AuthFailure failure { 400, QStringLiteral("invalid_credentials"),
        QStringLiteral("Invalid login credentials") };
    const QJsonObject body = auth::authErrorBody(failure, auth::wantsVersionedErrors(version));
    // Compared as objects, so the order of the keys does not matter.
    QCOMPARE(body, QJsonDocument::fromJson(expected.toUtf8()).object());
}

void TestAuthTokens::callRoom_data()
{
    QTest::addColumn<QString>("room");
    QTest::addColumn<bool>("valid");
    const QString a = QStringLiteral("11111111-2222-4333-8444-555555555555");
    const QString b = QStringLiteral("aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee");
    QTest::newRow("call") << QStringLiteral("dm-") + a + u'-' + b << true;
    QTest::newRow("channel id") << a << false;
    // The first id has digits alone, so upper case changes just the second one.
    QTest::newRow("upper case") << QStringLiteral("dm-") + a + u'-' + b.toUpper() << false;
    QTest::newRow("one id") << QStringLiteral("dm-") + a << false;
    QTest::newRow("extra") << QStringLiteral("dm-") + a + u'-' + b + u'x' << false;
    // Each part has the 36 characters of a UUID, so a check of lengths alone would let this
    // through.
    QTest::newRow("not uuids") << QStringLiteral("dm-") + QString(36, u'z') + u'-' + QString(36, u'z') << false;
}

void TestAuthTokens::callRoom()
{
    QFETCH(QString, room);
    QFETCH(bool, valid);
    const auto parties = functions::parseCallRoom(room);
    QCOMPARE(bool(parties), valid);
    // Putting the name together again from both ids shows that they were cut at the right place
    // and kept their order.
    if (valid)
        QCOMPARE(QStringLiteral("dm-") + parties->first + u'-' + parties->second, room);
}
