/*
 * Forwards loopback TCP connections to a target port through a relay object on a thread of its
 * own. TcpProxy reaches it by blocking queued calls, so each returns only once the relay has
 * finished, and the sockets are touched on that one thread. Such a call made from the relay's
 * thread would deadlock. The first successful listen() settles the port, and later ones ask for
 * the same port again.
 */
#include "support/tcp_proxy.h"

#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace quenli::testing {

namespace detail {

// Lives on the proxy's thread; every call arrives there.
class Relay : public QObject {
public:
    explicit Relay(quint16 targetPort)
        : m_targetPort(targetPort)
        , m_server(this) // a child, so it moves to the proxy's thread with the relay
    {
        connect(&m_server, &QTcpServer::newConnection, this, &Relay::accept);
    }

    // Port 0 lets the system pick a free one; a returned 0 means that listening failed.
    quint16 listen(quint16 port) { return m_server.listen(QHostAddress::LocalHost, port) ? m_server.serverPort() : 0; }

    void cut()
    {
        m_server.close();
        const auto links = m_links;
        m_links.clear();
        // Links of connections that ended earlier stay in the list as null pointers, so both sides
        // are checked.
        for (const auto &[client, upstream] : links) {
            if (upstream)
                upstream->abort();
            if (client)
                client->abort();
        }
    }

private:
    void accept()
    {
        while (QTcpSocket *client = m_server.nextPendingConnection()) {
            client->setParent(this);
            // As a child of the client, the upstream socket is deleted together with it.
            auto *upstream = new QTcpSocket(client);
            // What the client sends before the upstream is connected waits in its buffer.
            auto relay = [](QTcpSocket *from, QTcpSocket *to) {
                if (to->state() == QAbstractSocket::ConnectedState)
                    to->write(from->readAll());
            };
            // The other socket is the context object, so the connection goes when that socket does
            // and the lambda never uses a dangling pointer.
            connect(client, &QTcpSocket::readyRead, upstream, [=] { relay(client, upstream); });
            connect(upstream, &QTcpSocket::readyRead, client, [=] { relay(upstream, client); });
            // Sends on what arrived while connecting, since there may be no further readyRead for
            // it.
            connect(upstream, &QTcpSocket::connected, client, [=] { relay(client, upstream); });
            connect(upstream, &QTcpSocket::disconnected, client, [=] { client->disconnectFromHost(); });
            connect(upstream, &QTcpSocket::errorOccurred, client, [=] { client->abort(); });
            connect(client, &QTcpSocket::disconnected, client, [=] {
                upstream->disconnectFromHost();
                client->deleteLater();
            });
            m_links.append(std::make_pair(QPointer<QTcpSocket>(client), QPointer<QTcpSocket>(upstream)));
            upstream->connectToHost(QHostAddress::LocalHost, m_targetPort);
        }
    }

    quint16 m_targetPort;
    QTcpServer m_server;
    QList<std::pair<QPointer<QTcpSocket>, QPointer<QTcpSocket>>> m_links;
};

} // namespace detail

TcpProxy::TcpProxy(quint16 targetPort)
    : m_relay(new detail::Relay(targetPort))
{
    m_relay->moveToThread(&m_thread);
    // Deferred deletes are still carried out as a QThread finishes, so the relay and its sockets
    // die on their own thread.
    QObject::connect(&m_thread, &QThread::finished, m_relay, &QObject::deleteLater);
    m_thread.start();
}

TcpProxy::~TcpProxy()
{
    // Must come before quit(), because the queued call needs a running event loop.
    QMetaObject::invokeMethod(
        m_relay, [relay = m_relay] { relay->cut(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

bool TcpProxy::listen()
{
    quint16 bound = 0;
    QMetaObject::invokeMethod(
        m_relay, [&, relay = m_relay] { bound = relay->listen(m_port); }, Qt::BlockingQueuedConnection);
    // m_port keeps its old value on failure, so restore() can be tried again.
    if (bound == 0)
        return false;
    m_port = bound;
    return true;
}

void TcpProxy::cut()
{
    QMetaObject::invokeMethod(
        m_relay, [relay = m_relay] { relay->cut(); }, Qt::BlockingQueuedConnection);
}

} // namespace quenli::testing
