/*
 * Reads the system's wall clock, cut to whole microseconds, so adjusting that clock can move it
 * backwards.
 */
#include "core/clock.h"

#include <QDateTime>

namespace quenli::core {

UtcTime SystemClock::now() const
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return UtcTime::fromMicroseconds(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
}

} // namespace quenli::core
