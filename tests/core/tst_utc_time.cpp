#include "tst_utc_time.h"

#include "core/errors.h"
#include "core/utc_time.h"

#include <QTest>

using quenli::core::UtcTime;

void TestUtcTime::parsesForms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("iso");
    QTest::newRow("Z, no fraction") << "2026-03-05T15:07:00Z"
                                    << "2026-03-05T15:07:00.000000Z";
    QTest::newRow("+00:00, six digits") << "2026-03-05T15:07:00.123456+00:00"
                                        << "2026-03-05T15:07:00.123456Z";
    QTest::newRow("one digit") << "2026-03-05T15:07:00.1Z"
                               << "2026-03-05T15:07:00.100000Z";
    QTest::newRow("three digits") << "2026-03-05T15:07:00.123Z"
                                  << "2026-03-05T15:07:00.123000Z";
    QTest::newRow("positive offset") << "2026-03-05T17:37:00.5+02:30"
                                     << "2026-03-05T15:07:00.500000Z";
    QTest::newRow("negative offset crosses day") << "2026-03-05T20:00:00-05:00"
                                                 << "2026-03-06T01:00:00.000000Z";
    QTest::newRow("offset without colon") << "2026-03-05T16:07:00+0100"
                                          << "2026-03-05T15:07:00.000000Z";
    QTest::newRow("space separator (PostgreSQL)") << "2026-03-05 15:07:00.000001+00"
                                                  << "2026-03-05T15:07:00.000001Z";
    QTest::newRow("leap day") << "2024-02-29T00:00:00Z"
                              << "2024-02-29T00:00:00.000000Z";
    QTest::newRow("nine digits truncate") << "2026-03-05T15:07:00.123456789Z"
                                          << "2026-03-05T15:07:00.123456Z";
}

void TestUtcTime::parsesForms()
{
    QFETCH(QString, text);
    QFETCH(QString, iso);
    QCOMPARE(UtcTime::parseIso(text).toIso(), iso);
}

void TestUtcTime::roundTripsMicrosecondsExactly()
{
    const UtcTime t = UtcTime::parseIso(QStringLiteral("2026-03-05T15:07:00.123456+00:00"));
    QCOMPARE(t.toIso(), QStringLiteral("2026-03-05T15:07:00.123456Z"));
    QCOMPARE(UtcTime::parseIso(t.toIso()), t);
    QCOMPARE(t.microseconds() % 1'000'000, 123456);
    QCOMPARE(t.toDateTime().toString(Qt::ISODateWithMs), QStringLiteral("2026-03-05T15:07:00.123Z"));
}

void TestUtcTime::ordersByMicrosecond()
{
    const UtcTime a = UtcTime::parseIso(QStringLiteral("2026-03-05T15:07:00.123456Z"));
    const UtcTime b = UtcTime::parseIso(QStringLiteral("2026-03-05T15:07:00.123457Z"));
    QVERIFY(a < b);
    QVERIFY(b > a);
    QVERIFY(a != b);
    QCOMPARE(a.addMicroseconds(1), b);
}

void TestUtcTime::noZoneIsLocalTime()
{
    const QByteArray old = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    const UtcTime winter = UtcTime::parseIso(QStringLiteral("2026-01-10T12:00:00"));
    const UtcTime summer = UtcTime::parseIso(QStringLiteral("2026-07-10T12:00:00.25"));
    if (old.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", old);
    tzset();
    QCOMPARE(winter.toIso(), QStringLiteral("2026-01-10T11:00:00.000000Z"));
    QCOMPARE(summer.toIso(), QStringLiteral("2026-07-10T10:00:00.250000Z"));
}

void TestUtcTime::rejectsGarbage_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("words") << "yesterday";
    QTest::newRow("month 13") << "2026-13-01T00:00:00Z";
    QTest::newRow("30 February") << "2026-02-30T00:00:00Z";
    QTest::newRow("hour 25") << "2026-03-05T25:00:00Z";
    QTest::newRow("trailing text") << "2026-03-05T15:07:00Zjunk";
    QTest::newRow("date only") << "2026-03-05";
}

void TestUtcTime::rejectsGarbage()
{
    QFETCH(QString, text);
    UtcTime out;
    QVERIFY(!UtcTime::tryParseIso(text, &out));
    try {
        UtcTime::parseIso(text);
        QFAIL("no error for garbage");
    } catch (const quenli::core::PlainError &e) {
        QVERIFY(e.message().startsWith(QStringLiteral("Invalid date format")));
    }
}

void TestUtcTime::writesBeforeEpoch()
{
    const UtcTime t = UtcTime::parseIso(QStringLiteral("1969-12-31T23:59:59.999999Z"));
    QCOMPARE(t.microseconds(), -1);
    QCOMPARE(t.toIso(), QStringLiteral("1969-12-31T23:59:59.999999Z"));
}
