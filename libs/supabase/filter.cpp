/*
 * Builds filters as trees of conditions and renders them as query parameters. Factories make
 * leaves holding a column, an operator and raw values, or and/or nodes holding copies of their
 * children; toParameter() renders the root and nestedText() recurses below it. Quoting waits until
 * rendering because it depends on depth: a single value is bare at the top level and quoted inside
 * a tree.
 */
#include "supabase/filter.h"

namespace quenli::supabase {

// For example, a"b\c becomes "a\"b\\c". The reserved size covers only the two outer quotes;
// escapes may grow the string further.
QString quoteFilterValue(const QString &value)
{
    QString quoted;
    quoted.reserve(value.size() + 2);
    quoted += QLatin1Char('"');
    for (const QChar c : value) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    return quoted;
}

QString literalRegex(const QString &text)
{
    // A backslash before any other character than a letter or digit makes it plain.
    QString escaped;
    escaped.reserve(text.size() * 2);
    for (const QChar c : text) {
        // Letters and digits stay bare because a backslash can give them a meaning of its own, as
        // in \d. Spaces and non-ASCII characters also pass unchanged: "a.b (c)" becomes "a\.b
        // \(c\)".
        if (c.unicode() < 0x80 && !c.isLetterOrNumber() && c != u' ')
            escaped += u'\\';
        escaped += c;
    }
    return escaped;
}

Condition Condition::leaf(const QString &column, QLatin1String op, const QString &value)
{
    Condition c;
    c.m_column = column;
    c.m_op = op;
    c.m_value = value;
    return c;
}

Condition Condition::eq(const QString &column, const FilterValue &value)
{
    return leaf(column, QLatin1String("eq"), value.text());
}
Condition Condition::neq(const QString &column, const FilterValue &value)
{
    return leaf(column, QLatin1String("neq"), value.text());
}
Condition Condition::lt(const QString &column, const FilterValue &value)
{
    return leaf(column, QLatin1String("lt"), value.text());
}
Condition Condition::gt(const QString &column, const FilterValue &value)
{
    return leaf(column, QLatin1String("gt"), value.text());
}
Condition Condition::ilike(const QString &column, const FilterValue &pattern)
{
    return leaf(column, QLatin1String("ilike"), pattern.text());
}

Condition Condition::containsText(const QString &column, const QString &text)
{
    // The pattern carries no anchors, so it can match at any position in the column.
    return leaf(column, QLatin1String("imatch"), literalRegex(text));
}

Condition Condition::in(const QString &column, const QList<FilterValue> &values)
{
    Condition c = leaf(column, QLatin1String("in"), {});
    // Repeated values change nothing but the address length.
    for (const FilterValue &value : values) {
        // Values are compared by their text, so the number 1 and the string "1" count as the same.
        // The first occurrence keeps its place: 3, 1, 3 gives 3, 1.
        const bool seen = std::any_of(c.m_values.cbegin(), c.m_values.cend(),
            [&](const FilterValue &other) { return other.text() == value.text(); });
        if (!seen)
            c.m_values.append(value);
    }
    return c;
}

Condition Condition::is(const QString &column, Is value)
{
    static const QLatin1String words[]
        = { QLatin1String("null"), QLatin1String("true"), QLatin1String("false"), QLatin1String("unknown") };
    // The enumerator's number is the index, so the words must stay in the order in which Is
    // declares them.
    Condition c = leaf(column, QLatin1String("is"), words[static_cast<int>(value)]);
    c.m_isKeyword = true;
    return c;
}

Condition Condition::anyOf(std::initializer_list<Condition> conditions)
{
    // The explicit QList selects the other overload; passing the initializer list on unchanged
    // would call this one again.
    return anyOf(QList<Condition>(conditions));
}
Condition Condition::allOf(std::initializer_list<Condition> conditions)
{
    return allOf(QList<Condition>(conditions));
}

Condition Condition::anyOf(const QList<Condition> &conditions)
{
    Condition c;
    c.m_kind = Kind::Or;
    c.m_children = conditions;
    return c;
}

Condition Condition::allOf(const QList<Condition> &conditions)
{
    Condition c;
    c.m_kind = Kind::And;
    c.m_children = conditions;
    return c;
}

Condition Condition::negated() const
{
    Condition c = *this;
    // Toggling rather than setting means that negating twice restores the original condition, and
    // "not." never stacks.
    c.m_negated = !c.m_negated;
    return c;
}

// Renders a leaf without its column. A negated eq on x gives not.eq.x at the top level and
// not.eq."x" when nested, while items of "in" are quoted in both cases; an empty list gives in.().
QString Condition::operand(bool nested) const
{
    const QString prefix = m_negated ? QStringLiteral("not.") : QString();
    if (m_op == QLatin1String("in")) {
        QStringList items;
        for (const FilterValue &value : m_values)
            items.append(quoteFilterValue(value.text()));
        return prefix + QStringLiteral("in.(") + items.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    // At the top level the server takes everything after the operator as the
    // value, so quotes would become part of it; inside a tree they are needed.
    const QString value = nested && !m_isKeyword ? quoteFilterValue(m_value) : m_value;
    return prefix + m_op + QLatin1Char('.') + value;
}

// A leaf puts "not." after its column, a node before its and/or word. Either a = 1 or b not null
// therefore renders as or(a.eq."1",b.not.is.null).
QString Condition::nestedText() const
{
    if (m_kind == Kind::Leaf)
        return m_column + QLatin1Char('.') + operand(true);
    QStringList parts;
    for (const Condition &child : m_children)
        parts.append(child.nestedText());
    return (m_negated ? QStringLiteral("not.") : QString())
        + (m_kind == Kind::Or ? QStringLiteral("or") : QStringLiteral("and")) + QLatin1Char('(')
        + parts.join(QLatin1Char(',')) + QLatin1Char(')');
}

// The root's and/or word, with any "not.", becomes the key instead of part of the text: a negated
// anyOf of a = 1 and b < 5 gives the key not.or and the value (a.eq."1",b.lt."5").
QPair<QString, QString> Condition::toParameter() const
{
    if (m_kind == Kind::Leaf)
        return { m_column, operand(false) };
    QStringList parts;
    for (const Condition &child : m_children)
        parts.append(child.nestedText());
    const QString key = (m_negated ? QStringLiteral("not.") : QString())
        + (m_kind == Kind::Or ? QStringLiteral("or") : QStringLiteral("and"));
    return { key, QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')') };
}

} // namespace quenli::supabase
