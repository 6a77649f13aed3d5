#include "show_request_server.h"

#include "core/logging.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QVariant>

namespace quenli::host {

ShowRequestServer::ShowRequestServer(const QString &path, std::function<void()> onShow)
    : m_server(new QLocalServer(this))
    , m_onShow(std::move(onShow))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a crashed instance would block listen(); the lock says we are first.
    QLocalServer::removeServer(path);
    if (!m_server->listen(path))
        qCWarning(core::lcHost).noquote() << "Show requests are not received:" << m_server->errorString();
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            // The sender writes one line and hangs up at once, possibly before we read.
            auto read = [this, socket] {
                if (socket->property("answered").toBool() || !socket->canReadLine())
                    return;
                socket->setProperty("answered", true);
                if (socket->readLine().startsWith("show"))
                    m_onShow();
            };
            connect(socket, &QLocalSocket::readyRead, this, read);
            connect(socket, &QLocalSocket::disconnected, this, [socket, read] {
                read();
                socket->deleteLater();
            });
            read();
        }
    });
}

bool ShowRequestServer::isListening() const
{
    return m_server->isListening();
}

} // namespace quenli::host
