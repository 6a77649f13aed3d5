/*
 * Writes optional values as JSON, with null for none, for keys that must stay present.
 */
#pragma once

#include "core/utc_time.h"

#include <QJsonValue>
#include <QString>

#include <optional>

namespace quenli::models::detail {

// An empty string that is set stays a string.
inline QJsonValue nullable(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

inline QJsonValue nullable(const std::optional<core::UtcTime> &time)
{
    return time ? QJsonValue(time->toIso()) : QJsonValue(QJsonValue::Null);
}

} // namespace quenli::models::detail
