#pragma once

#include <QByteArray>

namespace quenli::gateway::realtime {

/// A text message encoded once, however many sockets it goes to: its UTF-8
/// and, unless it is large, the whole WebSocket frame a server sends for it.
struct EncodedFrame {
    QByteArray text;
    QByteArray wire; // empty when the message is to go out in fragments

    static EncodedFrame of(QByteArray text);
};

} // namespace quenli::gateway::realtime
