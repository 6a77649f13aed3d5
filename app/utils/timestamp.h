#pragma once

#include "core/utc_time.h"

#include <QString>

namespace quenli::utils {

/// The time label of a message in local time, always in US English:
/// "3:07 PM" today, "Yesterday 3:07 PM", "Mar 5, 3:07 PM" earlier this year,
/// "Mar 5, 2024" before that. "Yesterday" is the previous calendar date, so a
/// daylight-saving change does not shift it.
QString formatTimestamp(core::UtcTime time, core::UtcTime now);
QString formatTimestamp(core::UtcTime time);

} // namespace quenli::utils
