/*
 * Checks the label that a time gets relative to a given "now". The whole class runs in one fixed
 * time zone, set before the first row and put back after the last, so the expected texts don't
 * depend on the machine. Both times of a row are parsed from ISO text and passed to the formatter,
 * which never needs the real clock here.
 */
#include "tst_timestamp.h"

#include "utils/timestamp.h"

#include <QTest>

#include <ctime>

using quenli::core::UtcTime;
using quenli::utils::formatTimestamp;

void TestTimestamp::initTestCase()
{
    // A zone with daylight-saving changes.
    m_oldZone = qgetenv("TZ");
    // Changing the variable alone is not enough: `tzset` makes the C library read it again.
    qputenv("TZ", "Europe/Berlin");
    tzset();
}

void TestTimestamp::cleanupTestCase()
{
    // A null value means TZ was not set before, so it is removed rather than left as an empty
    // string, which would itself select a zone.
    if (m_oldZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", m_oldZone);
    tzset();
}

void TestTimestamp::labels_data()
{
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("expected");
    // Times are local (Europe/Berlin) unless they carry an offset.
    QTest::newRow("today afternoon") << "2026-06-10T18:00:00"
                                     << "2026-06-10T15:07:00"
                                     << "3:07 PM";
    QTest::newRow("today midnight") << "2026-06-10T18:00:00"
                                    << "2026-06-10T00:00:00"
                                    << "12:00 AM";
    QTest::newRow("noon") << "2026-06-10T18:00:00"
                          << "2026-06-10T12:30:00"
                          << "12:30 PM";
    // Berlin is two hours ahead of UTC in June, so 13:07Z is shown as 15:07 local time.
    QTest::newRow("utc input shown local") << "2026-06-10T18:00:00"
                                           << "2026-06-10T13:07:00Z"
                                           << "3:07 PM";
    // Only 6 minutes separate the two times, yet the label says yesterday: the calendar day
    // decides, not the elapsed time.
    QTest::newRow("yesterday 23:59") << "2026-06-10T00:05:00"
                                     << "2026-06-09T23:59:00"
                                     << "Yesterday 11:59 PM";
    QTest::newRow("two days ago") << "2026-06-10T08:00:00"
                                  << "2026-06-08T23:59:00"
                                  << "Jun 8, 11:59 PM";
    QTest::newRow("first of January") << "2026-06-10T08:00:00"
                                      << "2026-01-01T09:05:00"
                                      << "Jan 1, 9:05 AM";
    QTest::newRow("last year") << "2026-06-10T08:00:00"
                               << "2025-03-05T15:07:00"
                               << "Mar 5, 2025";
    // The day rule comes before the year rule, otherwise this row would show a date with its year.
    QTest::newRow("yesterday across new year") << "2026-01-01T10:00:00"
                                               << "2025-12-31T20:00:00"
                                               << "Yesterday 8:00 PM";
    // The day after a change, today's midnight minus 24 hours is not yesterday's midnight.
    QTest::newRow("day after spring forward") << "2026-03-30T10:00:00"
                                              << "2026-03-29T00:30:00"
                                              << "Yesterday 12:30 AM";
    QTest::newRow("day after spring forward, late") << "2026-03-30T00:10:00"
                                                    << "2026-03-29T23:50:00"
                                                    << "Yesterday 11:50 PM";
    // 25 October has 25 hours. Going back 24 hours from midnight on the 26th gives 01:00 on the
    // 25th, which would wrongly leave 00:30 out of yesterday.
    QTest::newRow("day after fall back") << "2026-10-26T10:00:00"
                                         << "2026-10-25T00:30:00"
                                         << "Yesterday 12:30 AM";
    // 29 March has 23 hours. Going back 24 hours from midnight on the 30th gives 23:00 on the
    // 28th, which would wrongly take 23:30 into yesterday.
    QTest::newRow("two days before spring forward") << "2026-03-30T10:00:00"
                                                    << "2026-03-28T23:30:00"
                                                    << "Mar 28, 11:30 PM";
}

void TestTimestamp::labels()
{
    QFETCH(QString, now);
    QFETCH(QString, time);
    QFETCH(QString, expected);
    QCOMPARE(formatTimestamp(UtcTime::parseIso(time), UtcTime::parseIso(now)), expected);
}
