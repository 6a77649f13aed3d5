#pragma once

#include "core/utc_time.h"

#include <QList>
#include <QString>

#include <initializer_list>

namespace quenli::supabase {

/// A value compared by a filter, in the text form the REST interface reads.
class FilterValue {
public:
    FilterValue(const QString &text)
        : m_text(text)
    {
    }
    FilterValue(QLatin1String text)
        : m_text(text)
    {
    }
    FilterValue(int number)
        : m_text(QString::number(number))
    {
    }
    FilterValue(qint64 number)
        : m_text(QString::number(number))
    {
    }
    FilterValue(bool flag)
        : m_text(flag ? QStringLiteral("true") : QStringLiteral("false"))
    {
    }
    FilterValue(const core::UtcTime &time)
        : m_text(time.toIso())
    {
    }
    // A bare literal would otherwise silently become `true`.
    FilterValue(const char *) = delete;

    const QString &text() const { return m_text; }

private:
    QString m_text;
};

/// What an "is" filter compares with.
enum class Is { Null, True, False, Unknown };

/// One horizontal filter, or an and/or tree of them. Inside a tree every value
/// is double-quoted, so commas, parentheses and dots in user text stay literal.
class Condition {
public:
    static Condition eq(const QString &column, const FilterValue &value);
    static Condition neq(const QString &column, const FilterValue &value);
    static Condition lt(const QString &column, const FilterValue &value);
    static Condition gt(const QString &column, const FilterValue &value);
    static Condition ilike(const QString &column, const FilterValue &pattern);
    /// Rows whose `column` contains `text` anywhere, ignoring case, every
    /// character of it matched as itself. (A "like" pattern cannot do that:
    /// the server turns each "*" into a wildcard, escaped or not.)
    static Condition containsText(const QString &column, const QString &text);
    static Condition in(const QString &column, const QList<FilterValue> &values);
    static Condition is(const QString &column, Is value);
    static Condition anyOf(std::initializer_list<Condition> conditions);
    static Condition anyOf(const QList<Condition> &conditions);
    static Condition allOf(std::initializer_list<Condition> conditions);
    static Condition allOf(const QList<Condition> &conditions);

    /// The same condition under "not.".
    Condition negated() const;

    /// The query parameter of this condition at the top level: key and
    /// unencoded value, e.g. {"id", "in.(\"a\",\"b\")"} or {"or", "(a.eq.\"1\",...)"}.
    QPair<QString, QString> toParameter() const;

private:
    enum class Kind { Leaf, And, Or };
    Condition() = default;
    static Condition leaf(const QString &column, QLatin1String op, const QString &value);
    QString operand(bool nested) const;
    QString nestedText() const;

    Kind m_kind = Kind::Leaf;
    bool m_negated = false;
    QString m_column;
    QLatin1String m_op;
    QString m_value; // leaf: the raw value
    QList<FilterValue> m_values; // "in"
    bool m_isKeyword = false; // "is": never quoted
    QList<Condition> m_children;
};

/// `value` between double quotes, with `"` and `\` escaped.
QString quoteFilterValue(const QString &value);

/// `text` as a regular expression that matches exactly itself.
QString literalRegex(const QString &text);

} // namespace quenli::supabase
