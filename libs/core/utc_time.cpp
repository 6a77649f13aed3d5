/*
 * Converts instants between a count of microseconds since 1970 and ISO 8601 text or QDateTime.
 * Parsing matches the text, checks its ranges, turns date and time into UTC seconds and adds the
 * microseconds; formatting splits the count the other way. Both use integer arithmetic, so
 * microseconds survive a round trip through text, while the QDateTime conversions keep only
 * milliseconds.
 */
#include "core/utc_time.h"

#include "core/errors.h"

#include <QRegularExpression>

namespace quenli::core {
namespace {

constexpr qint64 kUsecPerSecond = 1'000'000;
constexpr qint64 kSecondsPerDay = 86'400;

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    // Years are counted from March, which puts the leap day last: January 1970 becomes month 10 of
    // 1969, with March as 0.
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 moves day 0 to 1970-01-01: that date is day 135080 of era 4, and 4 * 146097 + 135080
    // - 719468 = 0.
    return era * 146097 + static_cast<qint64>(doe) - 719468;
}

// Inverse of daysFromCivil: day 0 gives yoe 369 and mp 10, thus month 1 of year 1970.
void civilFromDays(qint64 z, qint64 *y, unsigned *m, unsigned *d)
{
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<qint64>(yoe) + era * 400 + (*m <= 2);
}

qint64 floorDiv(qint64 a, qint64 b)
{
    // C++ division rounds toward zero; this rounds down, so remainders before 1970 stay
    // non-negative: -1 by 1000000 gives -1, not 0.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

const QRegularExpression &isoPattern()
{
    static const QRegularExpression re(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})[Tt ](\\d{2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d{1,9}))?)?"
                       "(?:([Zz])|([+-])(\\d{2})(?::?(\\d{2}))?)?$"));
    return re;
}

} // namespace

UtcTime UtcTime::fromDateTime(const QDateTime &dateTime)
{
    return UtcTime(dateTime.toMSecsSinceEpoch() * 1000);
}

// `*out` is written only on success.
bool UtcTime::tryParseIso(const QString &text, UtcTime *out)
{
    const auto match = isoPattern().match(text.trimmed());
    if (!match.hasMatch())
        return false;
    const int year = match.captured(1).toInt();
    const int month = match.captured(2).toInt();
    const int day = match.captured(3).toInt();
    const int hour = match.captured(4).toInt();
    const int minute = match.captured(5).toInt();
    const int second = match.captured(6).isEmpty() ? 0 : match.captured(6).toInt();
    // The pattern only fixes digit counts, so 2026-02-30 or 25:00 is refused here, as is a leap
    // second written as 60.
    if (!QDate::isValid(year, month, day) || hour > 23 || minute > 59 || second > 59)
        return false;

    QString fraction = match.captured(7).left(6);
    // Padding on the right gives the digits their place value: ".5" becomes 500000, and a missing
    // fraction becomes 0.
    while (fraction.size() < 6)
        fraction.append(QLatin1Char('0'));
    const qint64 micros = fraction.toLongLong();

    qint64 seconds = 0;
    if (!match.captured(8).isEmpty() || !match.captured(9).isEmpty()) {
        seconds = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * kSecondsPerDay
            + hour * 3600 + minute * 60 + second;
        if (!match.captured(9).isEmpty()) {
            const int offHours = match.captured(10).toInt();
            const int offMinutes = match.captured(11).isEmpty() ? 0 : match.captured(11).toInt();
            if (offHours > 23 || offMinutes > 59)
                return false;
            const qint64 offset = offHours * 3600 + offMinutes * 60;
            // A "+" offset means the clock is ahead of UTC, so it is subtracted: 15:07+02:00 is
            // 13:07 UTC.
            seconds -= match.captured(9) == QLatin1String("+") ? offset : -offset;
        }
    } else {
        // With no zone in the text, QDateTime applies the system's zone rules for that date.
        const QDateTime local(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime);
        if (!local.isValid())
            return false;
        seconds = local.toSecsSinceEpoch();
    }
    *out = UtcTime(seconds * kUsecPerSecond + micros);
    return true;
}

UtcTime UtcTime::parseIso(const QString &text)
{
    UtcTime result;
    if (!tryParseIso(text, &result))
        throw PlainError(QStringLiteral("Invalid date format: \"%1\"").arg(text.left(64)));
    return result;
}

QString UtcTime::toIso() const
{
    const qint64 seconds = floorDiv(m_usec, kUsecPerSecond);
    // Thanks to the floor above, one microsecond before 1970 splits into second -1 and micros
    // 999999, printed as 1969-12-31T23:59:59.999999Z.
    const qint64 micros = m_usec - seconds * kUsecPerSecond;
    const qint64 days = floorDiv(seconds, kSecondsPerDay);
    const qint64 secOfDay = seconds - days * kSecondsPerDay;
    qint64 year = 0;
    unsigned month = 0;
    unsigned day = 0;
    civilFromDays(days, &year, &month, &day);
    return QStringLiteral("%1-%2-%3T%4:%5:%6.%7Z")
        .arg(year, 4, 10, QLatin1Char('0'))
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(day, 2, 10, QLatin1Char('0'))
        .arg(secOfDay / 3600, 2, 10, QLatin1Char('0'))
        .arg((secOfDay / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(secOfDay % 60, 2, 10, QLatin1Char('0'))
        .arg(micros, 6, 10, QLatin1Char('0'));
}

QDateTime UtcTime::toDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(milliseconds(), Qt::UTC);
}

} // namespace quenli::core
