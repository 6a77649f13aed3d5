#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <optional>

namespace quenli::supabase::detail {

/// One frame of the channel protocol (JSON objects, version 1.0.0). An empty
/// ref or join ref stands for null.
struct PhoenixMessage {
    QString topic;
    QString event;
    QJsonObject payload;
    QString ref;
    QString joinRef;

    QString encode() const;
    /// Nullopt for a frame that is not a JSON object with a topic and an event.
    static std::optional<PhoenixMessage> decode(const QString &text);
};

/// How a push that expects a reply ended.
struct PushResult {
    enum class Kind { Ok, Error, Timeout, Dropped };
    Kind kind = Kind::Ok;
    QJsonObject response;

    /// The server's reason of an error reply, or a description of the others.
    QString reason() const;
};

/// Relays a push result to a coroutine that awaits it.
class PushWaiter : public QObject {
    Q_OBJECT

public:
    void settle(const PushResult &result)
    {
        m_result = result;
        emit settled();
    }
    const PushResult &result() const { return m_result; }

signals:
    void settled();

private:
    PushResult m_result;
};

} // namespace quenli::supabase::detail
