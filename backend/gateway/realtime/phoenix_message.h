#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace quenli::gateway::realtime {

/// How a socket frames its messages: "vsn=1.0.0" JSON objects or "vsn=2.0.0"
/// arrays [join_ref, ref, topic, event, payload].
enum class Framing { V1, V2 };

/// One message of the channel protocol. Refs are strings or null.
struct PhoenixMessage {
    QJsonValue joinRef = QJsonValue::Null;
    QJsonValue ref = QJsonValue::Null;
    QString topic;
    QString event;
    QJsonObject payload;

    /// Parses one text frame; nothing (and `error`) when it is not a message.
    static std::optional<PhoenixMessage> parse(const QByteArray &text, Framing framing, QString *error);

    /// Parses a version 2 binary user broadcast (kind 3: join_ref, ref, topic,
    /// event, metadata and a JSON payload) into the "broadcast" message it
    /// stands for. Payloads in raw bytes are refused.
    static std::optional<PhoenixMessage> parseBinary(const QByteArray &frame, QString *error);

    /// The text frame for a message from the server. Version 1 frames carry no
    /// "join_ref".
    QByteArray encode(Framing framing) const;

    /// A reply to `request` on its topic: {"status", "response"}.
    static PhoenixMessage reply(const PhoenixMessage &request, const QString &status, const QJsonObject &response);
};

/// The framing named by a "vsn" query value; nothing for an unknown one.
std::optional<Framing> framingFor(const QString &vsn);

} // namespace quenli::gateway::realtime
