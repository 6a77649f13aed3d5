/*
 * Turns a filter text into a column, an operator and typed values, then tests JSON rows against
 * them. parse splits the text, picks a Kind from the column's type and sends each value through
 * typed. matches reads the column from a row through recordValue, which uses typed again for
 * strings, so both sides reach compare in the same normal form. A filter from parse either has an
 * empty column and passes every row, or holds at least one value; matches relies on that when it
 * takes the first.
 */
#include "gateway/realtime/change_filter.h"

#include "core/utc_time.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

namespace quenli::gateway::realtime {

namespace {

struct OpName {
    QLatin1String name;
    ChangeFilter::Op op;
};

// The operator names parse accepts. Its error text repeats the list, matches needs a case for
// each, and parse treats whatever is not Eq, Neq or In as an ordering, so a new operator touches
// all three.
const OpName kOps[] = {
    { QLatin1String("eq"), ChangeFilter::Op::Eq },
    { QLatin1String("neq"), ChangeFilter::Op::Neq },
    { QLatin1String("lt"), ChangeFilter::Op::Lt },
    { QLatin1String("lte"), ChangeFilter::Op::Lte },
    { QLatin1String("gt"), ChangeFilter::Op::Gt },
    { QLatin1String("gte"), ChangeFilter::Op::Gte },
    { QLatin1String("in"), ChangeFilter::Op::In },
};

// One value, double-quoted with backslash escapes or bare.
std::optional<QString> unquote(const QString &text)
{
    // Only a leading quote turns on escape handling; bare text is returned as it is, with any
    // quotes or backslashes further in.
    if (!text.startsWith(u'"'))
        return text;
    QString value;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A backslash takes the next character literally: "a\"b" gives a"b. As the very last
        // character it is kept as text, and the value then ends unterminated.
        if (c == u'\\' && i + 1 < text.size()) {
            value.append(text.at(++i));
        } else if (c == u'"') {
            // The closing quote has to be the last character, so "a"b is refused.
            if (i != text.size() - 1)
                return std::nullopt;
            return value;
        } else {
            value.append(c);
        }
    }
    return std::nullopt; // unterminated
}

// The items of "(a,b,"c,d")"; commas inside quotes belong to the value.
std::optional<QStringList> listItems(const QString &text)
{
    if (!text.startsWith(u'(') || !text.endsWith(u')') || text.size() < 3)
        return std::nullopt;
    const QString inner = text.mid(1, text.size() - 2);
    QStringList items;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < inner.size(); ++i) {
        const QChar c = inner.at(i);
        // Escaped pairs stay whole here: an escaped quote must not toggle the state, and unquote
        // still has to see the backslash to undo it.
        if (quoted && c == u'\\' && i + 1 < inner.size()) {
            current.append(c).append(inner.at(++i));
            continue;
        }
        if (c == u'"')
            quoted = !quoted;
        if (c == u',' && !quoted) {
            items.append(current.trimmed());
            current.clear();
        } else {
            current.append(c);
        }
    }
    if (quoted)
        return std::nullopt;
    items.append(current.trimmed());
    QStringList values;
    for (const QString &item : items) {
        const std::optional<QString> value = unquote(item);
        // The raw item is tested for emptiness, not its value: (a,,b) is refused, while (a,"",b)
        // holds an empty string in the middle.
        if (!value || item.isEmpty())
            return std::nullopt;
        values.append(*value);
    }
    return values;
}

} // namespace

std::optional<ChangeFilter> ChangeFilter::parse(const QString &text, const TableInfo &table, QString *error)
{
    ChangeFilter filter;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return filter;
    const qsizetype equals = trimmed.indexOf(u'=');
    // The operator ends at the first dot after '='; later dots belong to the value. In
    // price=gt.1.5 equals is 5 and dot is 8, so the operator is the two characters from 6, gt, and
    // the value is 1.5.
    const qsizetype dot = trimmed.indexOf(u'.', equals + 1);
    if (equals <= 0 || dot < 0) {
        *error = QStringLiteral("expected column=operator.value, got \"%1\"").arg(trimmed);
        return std::nullopt;
    }
    filter.m_column = trimmed.left(equals);
    const QString opName = trimmed.mid(equals + 1, dot - equals - 1);
    const QString valueText = trimmed.mid(dot + 1);
    const ColumnInfo *column = table.column(filter.m_column);
    if (!column) {
        *error = QStringLiteral("column \"%1\" does not exist in %2.%3").arg(filter.m_column, table.schema, table.name);
        return std::nullopt;
    }
    bool known = false;
    for (const OpName &op : kOps) {
        if (opName == op.name) {
            filter.m_op = op.op;
            known = true;
        }
    }
    if (!known) {
        *error = QStringLiteral("operator \"%1\" is not one of eq, neq, lt, lte, gt, gte, in").arg(opName);
        return std::nullopt;
    }

    // The kind chosen here decides how both the filter's and the row's values are read and
    // compared. A type not listed falls to Kind::Json and compares as text.
    const QString &type = column->type;
    if (type == u"int2" || type == u"int4" || type == u"int8" || type == u"float4" || type == u"float8"
        || type == u"numeric" || type == u"oid")
        filter.m_kind = Kind::Number;
    else if (type == u"bool")
        filter.m_kind = Kind::Boolean;
    else if (type == u"uuid")
        filter.m_kind = Kind::Uuid;
    else if (type == u"timestamptz" || type == u"timestamp" || type == u"date")
        filter.m_kind = Kind::Time;
    else if (type == u"text" || type == u"varchar" || type == u"bpchar" || type == u"name" || type == u"citext")
        filter.m_kind = Kind::Text;
    else
        filter.m_kind = Kind::Json;
    // Booleans and Json values can only be tested for equality, so lt, lte, gt and gte are refused
    // before the values are read.
    const bool ordering = filter.m_op != Op::Eq && filter.m_op != Op::Neq && filter.m_op != Op::In;
    if (ordering && (filter.m_kind == Kind::Json || filter.m_kind == Kind::Boolean)) {
        *error = QStringLiteral("operator \"%1\" cannot compare values of type %2").arg(opName, type);
        return std::nullopt;
    }

    QStringList texts;
    if (filter.m_op == Op::In) {
        const std::optional<QStringList> items = listItems(valueText);
        if (!items) {
            *error = QStringLiteral("\"in\" takes a list such as in.(a,b,\"c,d\"), got \"%1\"").arg(valueText);
            return std::nullopt;
        }
        texts = *items;
    } else {
        const std::optional<QString> value = unquote(valueText);
        if (!value) {
            *error = QStringLiteral("unbalanced quotes in \"%1\"").arg(valueText);
            return std::nullopt;
        }
        texts.append(*value);
    }
    // One bad value refuses the whole filter rather than leaving a shorter list.
    for (const QString &valueItem : std::as_const(texts)) {
        const std::optional<Value> value = typed(filter.m_kind, valueItem);
        if (!value) {
            *error = QStringLiteral("invalid input for type %1: \"%2\"").arg(type, valueItem);
            return std::nullopt;
        }
        filter.m_values.append(*value);
    }
    return filter;
}

// Brings a text to the single field its kind compares by: number, micros or text. Gives nothing
// when the text does not fit the kind.
std::optional<ChangeFilter::Value> ChangeFilter::typed(Kind kind, const QString &text)
{
    Value value;
    switch (kind) {
    case Kind::Number: {
        bool ok = false;
        value.number = text.trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
        return value;
    }
    case Kind::Boolean: {
        // Reduced to the words recordValue uses for JSON booleans, since compare looks at the
        // text: "T" and true both become "true".
        const QString lower = text.trimmed().toLower();
        if (lower == u"true" || lower == u"t")
            value.text = QStringLiteral("true");
        else if (lower == u"false" || lower == u"f")
            value.text = QStringLiteral("false");
        else
            return std::nullopt;
        return value;
    }
    case Kind::Uuid: {
        const QUuid uuid = QUuid::fromString(text.trimmed());
        // fromString gives the null UUID for malformed text as well as for the all-zero one, so
        // the spelling has to tell them apart.
        if (uuid.isNull() && text.trimmed() != u"00000000-0000-0000-0000-000000000000")
            return std::nullopt;
        // Printed again in one form, so letter case and braces in the input make no difference.
        value.text = uuid.toString(QUuid::WithoutBraces);
        return value;
    }
    case Kind::Time: {
        QString iso = text.trimmed();
        // Ten characters are taken as a plain date, which stands for its midnight.
        if (iso.size() == 10)
            iso.append(QStringLiteral("T00:00:00"));
        iso.replace(u' ', u'T');
        core::UtcTime time;
        if (!core::UtcTime::tryParseIso(iso, &time))
            return std::nullopt;
        value.micros = time.microseconds();
        return value;
    }
    case Kind::Text:
    case Kind::Json:
        // Kept untrimmed, unlike the other kinds, because spaces are part of a text value.
        value.text = text;
        return value;
    }
    return std::nullopt;
}

std::optional<ChangeFilter::Value> ChangeFilter::recordValue(const QJsonValue &json) const
{
    // With no value here matches answers false for every operator, neq included, as a comparison
    // with null does in SQL.
    if (json.isNull() || json.isUndefined())
        return std::nullopt;
    switch (m_kind) {
    case Kind::Number:
        // A number may arrive as a JSON number or as a string; the string goes through typed like
        // the filter's own value.
        if (json.isDouble()) {
            Value value;
            value.number = json.toDouble();
            return value;
        }
        return json.isString() ? typed(m_kind, json.toString()) : std::nullopt;
    case Kind::Boolean:
        if (json.isBool()) {
            Value value;
            value.text = json.toBool() ? QStringLiteral("true") : QStringLiteral("false");
            return value;
        }
        return json.isString() ? typed(m_kind, json.toString()) : std::nullopt;
    case Kind::Uuid:
    case Kind::Time:
    case Kind::Text:
        return json.isString() ? typed(m_kind, json.toString()) : std::nullopt;
    case Kind::Json: {
        // Arrays and objects become compact JSON, so the filter has to spell them that way:
        // {"a":1} can match, {"a": 1} with a space cannot.
        Value value;
        if (json.isString())
            value.text = json.toString();
        else if (json.isArray())
            value.text = QString::fromUtf8(QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact));
        else if (json.isObject())
            value.text = QString::fromUtf8(QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact));
        else
            value.text = json.toVariant().toString();
        return value;
    }
    }
    return std::nullopt;
}

// Three-way order: -1, 0 or 1. Reads only the field typed fills for m_kind, so both values must
// have been made for that kind.
int ChangeFilter::compare(const Value &left, const Value &right) const
{
    switch (m_kind) {
    case Kind::Number:
        return left.number < right.number ? -1 : (left.number > right.number ? 1 : 0);
    case Kind::Time:
        return left.micros < right.micros ? -1 : (left.micros > right.micros ? 1 : 0);
    case Kind::Boolean:
    case Kind::Uuid:
    case Kind::Text:
    case Kind::Json: {
        // Byte order of the UTF-8 text, as the database's C collation sorts.
        const QByteArray a = left.text.toUtf8();
        const QByteArray b = right.text.toUtf8();
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    }
    return 0;
}

bool ChangeFilter::matches(const QJsonObject &record) const
{
    if (isEmpty())
        return true;
    const std::optional<Value> value = recordValue(record.value(m_column));
    if (!value)
        return false;
    // The single operand of every operator but In, which ignores this order and goes through the
    // whole list below.
    const int order = compare(*value, m_values.first());
    switch (m_op) {
    case Op::Eq:
        return order == 0;
    case Op::Neq:
        return order != 0;
    case Op::Lt:
        return order < 0;
    case Op::Lte:
        return order <= 0;
    case Op::Gt:
        return order > 0;
    case Op::Gte:
        return order >= 0;
    case Op::In:
        for (const Value &candidate : m_values) {
            if (compare(*value, candidate) == 0)
                return true;
        }
        return false;
    }
    return false;
}

} // namespace quenli::gateway::realtime
