#include "gateway/http/http_server.h"

#include "gateway/http/http_connection_p.h"

namespace quenli::gateway::http {

HttpServer::HttpServer(Dispatcher dispatcher, QObject *parent)
    : QObject(parent)
    , m_dispatcher(std::move(dispatcher))
{
    connect(&m_server, &QTcpServer::newConnection, this, &HttpServer::acceptPending);
}

void HttpServer::setUpgradeHook(UpgradeHook hook)
{
    m_upgradeHook = std::move(hook);
}

void HttpServer::setLimits(HttpLimits limits)
{
    m_limits = limits;
}

bool HttpServer::listen(const QHostAddress &address, quint16 port)
{
    // A burst of clients (say, all of them reconnecting after a restart)
    // must not overflow the kernel's queue and wait out SYN retries.
    m_server.setListenBacklogSize(1024);
    return m_server.listen(address, port);
}

quint16 HttpServer::port() const
{
    return m_server.serverPort();
}

QString HttpServer::errorString() const
{
    return m_server.errorString();
}

void HttpServer::close()
{
    m_server.close();
}

void HttpServer::acceptPending()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection())
        new detail::HttpConnection(socket, m_dispatcher, m_upgradeHook, m_limits, this);
}

} // namespace quenli::gateway::http
