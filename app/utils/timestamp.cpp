/*
 * Labels a time by comparing local calendar dates, from the nearest day outwards; the one-argument
 * overload takes the present from the system clock.
 */
#include "utils/timestamp.h"

#include "core/clock.h"

#include <QDateTime>
#include <QLocale>

namespace quenli::utils {

QString formatTimestamp(core::UtcTime time, core::UtcTime now)
{
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QDateTime local = time.toLocalDateTime();
    const QDate today = now.toLocalDateTime().date();
    const QDate day = local.date();
    const QString clock = english.toString(local.time(), u"h:mm AP");

    if (day == today)
        return clock;
    // Tested before the year, so on 1 January a time from 31 December still reads "Yesterday".
    if (day == today.addDays(-1))
        return QStringLiteral("Yesterday ") + clock;
    if (day.year() == today.year())
        return english.toString(day, u"MMM d, ") + clock;
    return english.toString(day, u"MMM d, yyyy");
}

QString formatTimestamp(core::UtcTime time)
{
    return formatTimestamp(time, core::SystemClock().now());
}

} // namespace quenli::utils
