#include "gateway/realtime/phoenix_message.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace quenli::gateway::realtime {

namespace {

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

QByteArray PhoenixMessage::encode(Framing framing) const
{
    if (framing == Framing::V2)
        return QJsonDocument(QJsonArray { joinRef, ref, topic, event, payload }).toJson(QJsonDocument::Compact);
    return QJsonDocument(QJsonObject { { QStringLiteral("topic"), topic }, { QStringLiteral("event"), event },
                             { QStringLiteral("payload"), payload }, { QStringLiteral("ref"), ref } })
        .toJson(QJsonDocument::Compact);
}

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

std::optional<Framing> framingFor(const QString &vsn)
{
    if (vsn.isEmpty() || vsn == u"1.0.0")
        return Framing::V1;
    if (vsn == u"2.0.0")
        return Framing::V2;
    return std::nullopt;
}

} // namespace quenli::gateway::realtime
