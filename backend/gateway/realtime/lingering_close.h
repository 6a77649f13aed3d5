#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

namespace quenli::gateway::realtime {

/// Keeps a closing connection's socket open a little after its owner closes
/// it, reading and dropping what the peer still sends. Closed with unread
/// bytes (a frame too large, the rest of it still coming), the socket would
/// be reset, and the close frame just written could be lost before the peer
/// read it. Takes a duplicate of the descriptor; deletes itself once the
/// peer closes or the time is up.
class LingeringClose : public QObject {
public:
    static void start(qintptr descriptor, int timeoutMs = 5000);

private:
    LingeringClose(int descriptor, int timeoutMs);
    ~LingeringClose() override;
    void drain();

    int m_descriptor;
    QSocketNotifier m_readable;
    QTimer m_deadline;
};

} // namespace quenli::gateway::realtime
