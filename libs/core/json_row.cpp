/*
 * Turns single JSON values into typed C++ values, refusing one of the wrong kind instead of
 * converting it. JsonRow::req and opt deal with absent and null fields first, then hand the value
 * to the jsonValueAs specialization for the wanted type. A mismatch ends in a JsonTypeError, and
 * the key is passed along only to be named in it. textIn stands apart: it reports a mismatch as no
 * value and doesn't throw.
 */
#include "core/json_row.h"

#include "core/errors.h"

#include <limits>

namespace quenli::core {
namespace {

// Being [[noreturn]], it serves as a guard that needs no return after it. `expected` completes the
// message: "a boolean" gives "is not a boolean".
[[noreturn]] void wrongKind(QStringView key, const char *expected)
{
    throw JsonTypeError(key.toString(), QStringLiteral("is not %1").arg(QLatin1String(expected)));
}

} // namespace

std::optional<QString> textIn(const QJsonObject &row, QStringView key)
{
    // An absent key yields an Undefined value, which fails isString() just as null or a number
    // does.
    const QJsonValue value = row.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

void throwMissingKey(QStringView key)
{
    throw JsonTypeError(key.toString(), QStringLiteral("is missing"));
}

template <> QString jsonValueAs<QString>(const QJsonValue &value, QStringView key)
{
    if (!value.isString())
        wrongKind(key, "a string");
    return value.toString();
}

template <> bool jsonValueAs<bool>(const QJsonValue &value, QStringView key)
{
    if (!value.isBool())
        wrongKind(key, "a boolean");
    return value.toBool();
}

template <> qint64 jsonValueAs<qint64>(const QJsonValue &value, QStringView key)
{
    if (!value.isDouble())
        wrongKind(key, "an integer");
    // Qt keeps integral JSON numbers exact to 64 bits (permission masks use them
    // all); toInteger() gives the fallback for fractions and out-of-range numbers.
    const qint64 number = value.toInteger(0);
    // Zero is ambiguous here: it is either a real 0 or the fallback for 0.5 or 1e300. The double
    // tells them apart.
    if (number == 0 && value.toDouble() != 0.0)
        wrongKind(key, "an integer");
    return number;
}

template <> int jsonValueAs<int>(const QJsonValue &value, QStringView key)
{
    // The 64-bit read already refuses fractions; 3000000000 passes it but exceeds 2147483647, so
    // the check below throws.
    const qint64 number = jsonValueAs<qint64>(value, key);
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        wrongKind(key, "a 32-bit integer");
    return static_cast<int>(number);
}

template <> double jsonValueAs<double>(const QJsonValue &value, QStringView key)
{
    if (!value.isDouble())
        wrongKind(key, "a number");
    return value.toDouble();
}

template <> QJsonObject jsonValueAs<QJsonObject>(const QJsonValue &value, QStringView key)
{
    if (!value.isObject())
        wrongKind(key, "an object");
    return value.toObject();
}

template <> QJsonArray jsonValueAs<QJsonArray>(const QJsonValue &value, QStringView key)
{
    if (!value.isArray())
        wrongKind(key, "an array");
    return value.toArray();
}

template <> QStringList jsonValueAs<QStringList>(const QJsonValue &value, QStringView key)
{
    if (!value.isArray())
        wrongKind(key, "a list of strings");
    QStringList list;
    const QJsonArray array = value.toArray();
    list.reserve(array.size());
    for (const QJsonValue &item : array) {
        // One bad element rejects the whole list, and the error names the list's key, not the
        // element's position.
        if (!item.isString())
            wrongKind(key, "a list of strings");
        list.append(item.toString());
    }
    return list;
}

template <> UtcTime jsonValueAs<UtcTime>(const QJsonValue &value, QStringView key)
{
    if (!value.isString())
        wrongKind(key, "a time");
    UtcTime time;
    if (!UtcTime::tryParseIso(value.toString(), &time))
        wrongKind(key, "an ISO 8601 time");
    return time;
}

// Passes the value through as it is; nothing can fail, so the key is unused.
template <> QJsonValue jsonValueAs<QJsonValue>(const QJsonValue &value, QStringView)
{
    return value;
}

} // namespace quenli::core
