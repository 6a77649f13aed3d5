/*
 * Reads and writes Phoenix channel messages. framingFor turns a client's version into the framing
 * that parse and encode take: an object with named keys for V1, an array of five for V2.
 * parseBinary reads the binary form of a broadcast into the same fields a text message fills, so
 * code behind it can handle both alike. After either parser a ref is a string or null.
 */
#include "gateway/realtime/phoenix_message.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace quenli::gateway::realtime {

namespace {

// Undefined is allowed because a V1 object may leave a ref out; normalisedRef then makes it null.
bool isRef(const QJsonValue &value)
{
    return value.isNull() || value.isUndefined() || value.isString();
}

QJsonValue normalisedRef(const QJsonValue &value)
{
    return value.isString() ? value : QJsonValue(QJsonValue::Null);
}

} // namespace

std::optional<PhoenixMessage> PhoenixMessage::parse(const QByteArray &text, Framing framing, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("not JSON: ") + parseError.errorString();
        return std::nullopt;
    }
    PhoenixMessage message;
    QJsonValue topic;
    QJsonValue event;
    QJsonValue payload;
    if (framing == Framing::V1) {
        if (!document.isObject()) {
            *error = QStringLiteral("a message is a JSON object");
            return std::nullopt;
        }
        const QJsonObject object = document.object();
        message.joinRef = object.value(u"join_ref");
        message.ref = object.value(u"ref");
        topic = object.value(u"topic");
        event = object.value(u"event");
        payload = object.value(u"payload");
    } else {
        // array() is empty for a document that is not an array, so reading it before the type
        // check does no harm.
        const QJsonArray array = document.array();
        if (!document.isArray() || array.size() != 5) {
            *error = QStringLiteral("a message is an array of five: join_ref, ref, topic, event, payload");
            return std::nullopt;
        }
        message.joinRef = array.at(0);
        message.ref = array.at(1);
        topic = array.at(2);
        event = array.at(3);
        payload = array.at(4);
    }
    // Checked before the conversions below, which would quietly turn a wrong type into an empty
    // string or object.
    if (!isRef(message.joinRef) || !isRef(message.ref) || !topic.isString() || !event.isString()
        || !payload.isObject()) {
        *error = QStringLiteral("a message needs string refs, a topic, an event and an object payload");
        return std::nullopt;
    }
    message.joinRef = normalisedRef(message.joinRef);
    message.ref = normalisedRef(message.ref);
    message.topic = topic.toString();
    message.event = event.toString();
    message.payload = payload.toObject();
    return message;
}

// Byte 0 is the kind, bytes 1 to 5 are the lengths of five fields, and byte 6 is the payload's
// encoding; the fields follow, then the payload up to the end. Lengths 1, 1, 3, 2, 0 put the
// fields in bytes 7 to 13 and the payload at 14.
std::optional<PhoenixMessage> PhoenixMessage::parseBinary(const QByteArray &frame, QString *error)
{
    constexpr int kUserBroadcastPush = 3;
    constexpr int kHeader = 7;
    constexpr int kJsonEncoding = 1;
    // The size test comes first: it makes the reads of bytes 0 to 6 here and below valid.
    if (frame.size() < kHeader || frame.at(0) != kUserBroadcastPush) {
        *error = QStringLiteral("only user broadcasts (kind 3) may be sent as binary frames");
        return std::nullopt;
    }
    // A plain char may be signed, and a length of 200 would then read as -56.
    const auto length = [&](int at) { return qsizetype(static_cast<unsigned char>(frame.at(at))); };
    QList<QByteArray> fields;
    qsizetype offset = kHeader;
    for (int i = 1; i <= 5; ++i) {
        // mid would silently return fewer bytes, so the length is checked against the frame first.
        if (offset + length(i) > frame.size()) {
            *error = QStringLiteral("a binary frame is shorter than its header says");
            return std::nullopt;
        }
        fields.append(frame.mid(offset, length(i)));
        offset += length(i);
    }
    if (frame.at(6) != kJsonEncoding) {
        *error = QStringLiteral("binary broadcast payloads are not supported");
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument payload = QJsonDocument::fromJson(frame.mid(offset), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("a binary broadcast's payload is not JSON");
        return std::nullopt;
    }
    PhoenixMessage message;
    // An empty field stands for no ref and becomes null, as in parse.
    message.joinRef = fields[0].isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(QString::fromUtf8(fields[0]));
    message.ref = fields[1].isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(QString::fromUtf8(fields[1]));
    message.topic = QString::fromUtf8(fields[2]);
    message.event = QStringLiteral("broadcast");
    // The client's own event name goes inside the payload, since the message's event is
    // "broadcast".
    message.payload = { { QStringLiteral("type"), QStringLiteral("broadcast") },
        { QStringLiteral("event"), QString::fromUtf8(fields[3]) },
        { QStringLiteral("payload"), payload.isArray() ? QJsonValue(payload.array()) : QJsonValue(payload.object()) } };
    return message;
}

QByteArray PhoenixMessage::encode(Framing framing) const
{
    // Only V2 carries join_ref; the V1 object leaves it out.
    if (framing == Framing::V2)
        return QJsonDocument(QJsonArray { joinRef, ref, topic, event, payload }).toJson(QJsonDocument::Compact);
    return QJsonDocument(QJsonObject { { QStringLiteral("topic"), topic }, { QStringLiteral("event"), event },
                             { QStringLiteral("payload"), payload }, { QStringLiteral("ref"), ref } })
        .toJson(QJsonDocument::Compact);
}

// Repeats the request's refs and topic, by which the client pairs the reply with what it sent.
PhoenixMessage PhoenixMessage::reply(const PhoenixMessage &request, const QString &status, const QJsonObject &response)
{
    PhoenixMessage message;
    message.joinRef = request.joinRef;
    message.ref = request.ref;
    message.topic = request.topic;
    message.event = QStringLiteral("phx_reply");
    message.payload = { { QStringLiteral("status"), status }, { QStringLiteral("response"), response } };
    return message;
}

// A client that names no version gets V1; an unknown version gives nothing.
std::optional<Framing> framingFor(const QString &vsn)
{
    if (vsn.isEmpty() || vsn == u"1.0.0")
        return Framing::V1;
    if (vsn == u"2.0.0")
        return Framing::V2;
    return std::nullopt;
}

} // namespace quenli::gateway::realtime
