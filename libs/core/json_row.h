#pragma once

#include "core/utc_time.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace quenli::core {

/// Typed reads of one JSON object, as the backend's rows are read.
///
///   JsonRow row(object);
///   QString id = row.req<QString>("id");              // missing, null or wrong kind: throws
///   std::optional<QString> bio = row.opt<QString>("headline"); // absent or null: nullopt
///   if (row.isNull("status")) ...                      // present with no value
///
/// Failures throw JsonTypeError naming the key.
class JsonRow {
public:
    explicit JsonRow(QJsonObject object)
        : m_object(std::move(object))
    {
    }

    const QJsonObject &object() const { return m_object; }
    bool has(QStringView key) const { return m_object.contains(key); }
    /// Present with the value null.
    bool isNull(QStringView key) const { return m_object.contains(key) && m_object.value(key).isNull(); }
    /// Absent or null.
    bool isMissing(QStringView key) const { return !m_object.contains(key) || m_object.value(key).isNull(); }

    /// A required value: throws when absent, null or of another kind.
    template <class T> T req(QStringView key) const;
    /// An optional value: nullopt when absent or null; throws when of another kind.
    template <class T> std::optional<T> opt(QStringView key) const;
    /// An optional value with a default for absent or null.
    template <class T> T get(QStringView key, T fallback) const
    {
        auto value = opt<T>(key);
        return value ? std::move(*value) : std::move(fallback);
    }

private:
    QJsonObject m_object;
};

/// Converts one JSON value to T or throws JsonTypeError naming `key`.
template <class T> T jsonValueAs(const QJsonValue &value, QStringView key);

template <> QString jsonValueAs<QString>(const QJsonValue &value, QStringView key);
template <> bool jsonValueAs<bool>(const QJsonValue &value, QStringView key);
template <> int jsonValueAs<int>(const QJsonValue &value, QStringView key);
template <> qint64 jsonValueAs<qint64>(const QJsonValue &value, QStringView key);
template <> double jsonValueAs<double>(const QJsonValue &value, QStringView key);
template <> QJsonObject jsonValueAs<QJsonObject>(const QJsonValue &value, QStringView key);
template <> QJsonArray jsonValueAs<QJsonArray>(const QJsonValue &value, QStringView key);
template <> QStringList jsonValueAs<QStringList>(const QJsonValue &value, QStringView key);
template <> UtcTime jsonValueAs<UtcTime>(const QJsonValue &value, QStringView key);
template <> QJsonValue jsonValueAs<QJsonValue>(const QJsonValue &value, QStringView key);

[[noreturn]] void throwMissingKey(QStringView key);

/// The text of a field, none when absent, null or of another kind: rows of a
/// live feed are read leniently, a malformed one is skipped rather than thrown on.
std::optional<QString> textIn(const QJsonObject &row, QStringView key);

template <class T> T JsonRow::req(QStringView key) const
{
    const auto it = m_object.constFind(key);
    if (it == m_object.constEnd() || it->isNull())
        throwMissingKey(key);
    return jsonValueAs<T>(*it, key);
}

template <class T> std::optional<T> JsonRow::opt(QStringView key) const
{
    const auto it = m_object.constFind(key);
    if (it == m_object.constEnd() || it->isNull())
        return std::nullopt;
    return jsonValueAs<T>(*it, key);
}

} // namespace quenli::core
