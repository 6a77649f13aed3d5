#pragma once

#include <QObject>
#include <QThread>

namespace quenli::testing {

namespace detail {
class Relay;
}

/// A loopback TCP relay to one port that a test can cut, as if the server
/// behind it had died: cut() drops every relayed connection and refuses new
/// ones on the same port until restore(). It relays on a thread of its own,
/// so blocking connects from the test's thread get through.
class TcpProxy {
public:
    explicit TcpProxy(quint16 targetPort);
    ~TcpProxy();
    TcpProxy(const TcpProxy &) = delete;
    TcpProxy &operator=(const TcpProxy &) = delete;

    bool listen();
    quint16 port() const { return m_port; }

    void cut();
    bool restore() { return listen(); }

private:
    QThread m_thread;
    detail::Relay *m_relay;
    quint16 m_port = 0;
};

} // namespace quenli::testing
