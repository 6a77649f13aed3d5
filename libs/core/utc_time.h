#pragma once

#include <QDateTime>
#include <QString>

#include <compare>

namespace quenli::core {

/// A UTC instant with microsecond precision.
///
/// The backend sends microseconds; QDateTime keeps only milliseconds, which
/// would let paging cursors skip or repeat rows. Use QDateTime for display only.
class UtcTime {
public:
    constexpr UtcTime() = default;

    static constexpr UtcTime fromMicroseconds(qint64 usecSinceEpoch) { return UtcTime(usecSinceEpoch); }
    static UtcTime fromDateTime(const QDateTime &dateTime);

    /// Parses ISO 8601: "2026-03-05T15:07:00.123456Z", "+hh:mm" / "-hh:mm" offsets,
    /// or no zone (read as local time); 0 to 6 fraction digits (more are truncated).
    /// Throws core::PlainError on malformed text.
    static UtcTime parseIso(const QString &text);
    /// As parseIso, but returns false instead of throwing.
    static bool tryParseIso(const QString &text, UtcTime *out);

    /// Always six fraction digits and "Z".
    QString toIso() const;
    QDateTime toDateTime() const;
    QDateTime toLocalDateTime() const { return toDateTime().toLocalTime(); }

    constexpr qint64 microseconds() const { return m_usec; }
    constexpr qint64 milliseconds() const { return m_usec >= 0 ? m_usec / 1000 : -((-m_usec + 999) / 1000); }
    constexpr UtcTime addMicroseconds(qint64 usec) const { return UtcTime(m_usec + usec); }
    constexpr UtcTime addMilliseconds(qint64 msec) const { return UtcTime(m_usec + msec * 1000); }

    // NOLINTNEXTLINE(modernize-use-nullptr): clang-tidy 14 misreads a defaulted <=>
    constexpr auto operator<=>(const UtcTime &) const = default;

private:
    constexpr explicit UtcTime(qint64 usec)
        : m_usec(usec)
    {
    }
    qint64 m_usec = 0;
};

} // namespace quenli::core
