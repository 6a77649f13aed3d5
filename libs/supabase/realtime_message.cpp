/*
 * Turns change events, row filters and channel frames into their wire text, and parses event names
 * and frames back. changeEventFromName searches the names that changeEventName gives, so both
 * directions agree. PhoenixMessage writes a frame as compact JSON and reads one from text, and
 * PushResult::reason puts the outcome of a push into words.
 */
#include "supabase/realtime_message.h"

#include "supabase/realtime_types.h"

#include <QJsonDocument>

namespace quenli::supabase {

QString ChangeFilter::toWire() const
{
    // Column and value go in as they are: column id with Lte and value 5 gives id=lte.5.
    return column + QLatin1Char('=') + filterOpName(op) + QLatin1Char('.') + value;
}

QString changeEventName(ChangeEvent event)
{
    switch (event) {
    case ChangeEvent::Insert:
        return QStringLiteral("INSERT");
    case ChangeEvent::Update:
        return QStringLiteral("UPDATE");
    case ChangeEvent::Delete:
        return QStringLiteral("DELETE");
    case ChangeEvent::All:
        break;
    }
    return QStringLiteral("*");
}

std::optional<ChangeEvent> changeEventFromName(const QString &name)
{
    for (const ChangeEvent event :
        { ChangeEvent::Insert, ChangeEvent::Update, ChangeEvent::Delete, ChangeEvent::All }) {
        // Case is ignored, so "insert" gives Insert. "*" gives All, and an unknown or empty name
        // ends in nullopt.
        if (name.compare(changeEventName(event), Qt::CaseInsensitive) == 0)
            return event;
    }
    return std::nullopt;
}

QString filterOpName(FilterOp op)
{
    switch (op) {
    case FilterOp::Eq:
        return QStringLiteral("eq");
    case FilterOp::Neq:
        return QStringLiteral("neq");
    case FilterOp::Lt:
        return QStringLiteral("lt");
    case FilterOp::Lte:
        return QStringLiteral("lte");
    case FilterOp::Gt:
        return QStringLiteral("gt");
    case FilterOp::Gte:
        return QStringLiteral("gte");
    case FilterOp::In:
        break;
    }
    return QStringLiteral("in");
}

namespace detail {

namespace {

// A ref may arrive as a string or a number, so "7" and 7 both become "7". Null, a missing key and
// other types give an empty text; a number that is not whole becomes "0".
QString refText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toInteger());
    return {};
}

} // namespace

QString PhoenixMessage::encode() const
{
    QJsonObject frame { { QStringLiteral("topic"), topic }, { QStringLiteral("event"), event },
        { QStringLiteral("payload"), payload },
        { QStringLiteral("ref"), ref.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(ref) } };
    // Unlike ref, which is written as null when empty, join_ref is then left out altogether.
    if (!joinRef.isEmpty())
        frame.insert(QStringLiteral("join_ref"), joinRef);
    return QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
}

std::optional<PhoenixMessage> PhoenixMessage::decode(const QString &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject frame = document.object();
    if (!frame.value(QLatin1String("topic")).isString() || !frame.value(QLatin1String("event")).isString())
        return std::nullopt;
    // A payload that is missing or not an object becomes an empty object; it does not make the
    // frame invalid.
    return PhoenixMessage { frame.value(QLatin1String("topic")).toString(),
        frame.value(QLatin1String("event")).toString(), frame.value(QLatin1String("payload")).toObject(),
        refText(frame.value(QLatin1String("ref"))), refText(frame.value(QLatin1String("join_ref"))) };
}

QString PushResult::reason() const
{
    switch (kind) {
    case Kind::Ok:
        return {};
    // A reason that is missing, empty or not a string gives the general text, so only Ok has an
    // empty reason.
    case Kind::Error: {
        const QString reason = response.value(QLatin1String("reason")).toString();
        return reason.isEmpty() ? QStringLiteral("The server refused the request") : reason;
    }
    case Kind::Timeout:
        return QStringLiteral("The server did not answer in time");
    case Kind::Dropped:
        break;
    }
    return QStringLiteral("The real-time connection was lost");
}

} // namespace detail
} // namespace quenli::supabase
