#include "tst_secret_mask.h"

#include "core/secret_mask.h"

#include <QTest>

void TestSecretMask::masks_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("kept");
    const QString jwt = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjMifQ.c2lnbmF0dXJlMTIz");
    QTest::newRow("bearer header") << QStringLiteral("Authorization: Bearer ") + jwt << jwt
                                   << "Authorization: Bearer ***";
    QTest::newRow("apikey header") << QStringLiteral("apikey: sb_secret_key_42, other") << "sb_secret_key_42"
                                   << "apikey: ***";
    QTest::newRow("json password") << QStringLiteral(R"({"email":"a@b.c","password":"hunter2 \"x\""})") << "hunter2"
                                   << R"("email":"a@b.c")";
    QTest::newRow("json refresh token") << QStringLiteral(R"({"refresh_token": "r3fr3sh"})") << "r3fr3sh"
                                        << "refresh_token";
    QTest::newRow("query token") << QStringLiteral("/storage/v1/object/sign/x?token=abc.def&download=1") << "abc.def"
                                 << "&download=1";
    QTest::newRow("bare jwt") << QStringLiteral("session ") + jwt + QStringLiteral(" stored") << jwt
                              << "session eyJ*** stored";
}

void TestSecretMask::masks()
{
    QFETCH(QString, input);
    QFETCH(QString, secret);
    QFETCH(QString, kept);
    const QString masked = quenli::core::maskSecrets(input);
    QVERIFY2(!masked.contains(secret), qPrintable(masked));
    QVERIFY2(masked.contains(kept), qPrintable(masked));
}
