/*
 * Exercises the login endpoint over HTTP against one gateway fixture that initTestCase starts and
 * gives a single signed-up account. One case trades user name and password for a session, then
 * spends its refresh token to show that it belongs to the same user. The other runs a table of bad
 * bodies and expects one identical answer for them.
 */
#include "tst_login_function.h"

#include <QJsonDocument>
#include <QTest>

using namespace quenli::testing;

void TestLoginFunction::initTestCase()
{
    m_fixture = std::make_unique<GatewayFixture>();
    QString error;
    QVERIFY2(m_fixture->start(&error), qPrintable(error));
    m_account = m_fixture->signUp(QStringLiteral("Hannah"));
    QVERIFY(!m_account.userId.isEmpty());
}

void TestLoginFunction::userNameGivesUsableSession()
{
    // Names match whatever their case, as they are unique that way.
    const Reply reply = m_fixture->postJson(QStringLiteral("/functions/v1/login"),
        { { QStringLiteral("identifier"), m_account.username.toLower() },
            { QStringLiteral("password"), m_account.password } });
    QCOMPARE(reply.status, 200);
    const QJsonObject session = reply.json().value(u"session").toObject();
    QVERIFY(!reply.json().contains(u"error"));
    QVERIFY(!session.value(u"access_token").toString().isEmpty());
    // The client keeps only the refresh token and turns it into a session.
    const Reply refreshed = m_fixture->refreshGrant(session.value(u"refresh_token").toString());
    QCOMPARE(refreshed.status, 200);
    QCOMPARE(refreshed.json().value(u"user").toObject().value(u"id").toString(), m_account.authId);
}

void TestLoginFunction::everyFailureLooksTheSame_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("unknown user") << QByteArray(R"({"identifier":"nobody_here","password":"whatever1"})");
    // This row and the next hold markers, not bodies. The test swaps them for JSON that carries
    // the real account's user name.
    QTest::newRow("wrong password") << QByteArray("WRONG_PASSWORD");
    QTest::newRow("no password") << QByteArray("NO_PASSWORD");
    QTest::newRow("no identifier") << QByteArray(R"({"password":"whatever1"})");
    QTest::newRow("not json") << QByteArray("identifier=x");
    QTest::newRow("injection") << QByteArray(R"({"identifier":"' or 1=1 --","password":"x"})");
}

void TestLoginFunction::everyFailureLooksTheSame()
{
    QFETCH(QByteArray, body);
    if (body == "WRONG_PASSWORD")
        body = QJsonDocument(QJsonObject { { QStringLiteral("identifier"), m_account.username },
                                 { QStringLiteral("password"), QStringLiteral("not-it") } })
                   .toJson();
    if (body == "NO_PASSWORD")
        body = QJsonDocument(QJsonObject { { QStringLiteral("identifier"), m_account.username } }).toJson();
    // send passes the bytes as they are, which the row that is not JSON needs.
    const Reply reply = m_fixture->send("POST", QStringLiteral("/functions/v1/login"), body);
    QCOMPARE(reply.status, 400);
    // Comparing the whole body means that wording or an extra field cannot reveal whether the user
    // name exists.
    QCOMPARE(reply.body, QByteArray(R"({"error":"Invalid credentials"})"));
}
