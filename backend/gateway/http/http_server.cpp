#include "gateway/http/http_server.h"

#include "gateway/http/http_connection_p.h"

namespace quenli::gateway::http {

HttpServer::HttpServer(Dispatcher dispatcher, QObject *parent)
    : QObject(parent)
    , m_server(std::make_unique<detail::Listener>())
    , m_dispatcher(std::move(dispatcher))
    , m_budget(std::make_shared<detail::BodyBudget>(m_limits.maxBodyBytesInFlight))
{
    m_server->take = [this](qintptr descriptor) { return handToWorker(descriptor); };
    connect(m_server.get(), &QTcpServer::newConnection, this, &HttpServer::acceptPending);
}

HttpServer::~HttpServer() = default;

void HttpServer::setWorkers(QList<HttpWorker> workers)
{
    m_workers = std::move(workers);
}

bool HttpServer::handToWorker(qintptr descriptor)
{
    if (m_workers.isEmpty())
        return false;
    const HttpWorker &worker = m_workers.at(m_nextWorker);
    m_nextWorker = (m_nextWorker + 1) % m_workers.size();
    // The socket is made in the worker's thread, so that it belongs there.
    QObject *context = worker.context;
    UpgradeHook upgrade = [this](QTcpSocket *socket, const HttpRequest &head) { return takeFromWorker(socket, head); };
    QMetaObject::invokeMethod(context,
        [context, descriptor, dispatcher = worker.dispatcher, upgrade = std::move(upgrade), limits = m_limits,
            budget = m_budget] {
            auto *socket = new QTcpSocket;
            if (!socket->setSocketDescriptor(descriptor)) {
                delete socket;
                return;
            }
            new detail::HttpConnection(socket, dispatcher, upgrade, limits, budget, context);
        });
    return true;
}

bool HttpServer::takeFromWorker(QTcpSocket *socket, const HttpRequest &head)
{
    // Runs in the worker's thread, which the socket still belongs to, from
    // inside its readyRead: it is moved on the next turn, once the socket's
    // own bookkeeping after that signal is done. It holds the whole head unread.
    socket->setParent(nullptr);
    QMetaObject::invokeMethod(
        socket,
        [this, socket, head] {
            socket->moveToThread(thread());
            QMetaObject::invokeMethod(this, [this, socket, head] {
                if (!m_upgradeHook || !m_upgradeHook(socket, head))
                    new detail::HttpConnection(
                        socket, m_dispatcher, {}, m_limits, m_budget, this); // answered as plain HTTP
            });
        },
        Qt::QueuedConnection);
    return true;
}

void HttpServer::setUpgradeHook(UpgradeHook hook)
{
    m_upgradeHook = std::move(hook);
}

void HttpServer::setLimits(HttpLimits limits)
{
    m_limits = limits;
    m_budget = std::make_shared<detail::BodyBudget>(m_limits.maxBodyBytesInFlight);
}

bool HttpServer::listen(const QHostAddress &address, quint16 port)
{
    // A burst of clients (say, all of them reconnecting after a restart)
    // must not overflow the kernel's queue and wait out SYN retries.
    m_server->setListenBacklogSize(1024);
    return m_server->listen(address, port);
}

quint16 HttpServer::port() const
{
    return m_server->serverPort();
}

QString HttpServer::errorString() const
{
    return m_server->errorString();
}

void HttpServer::close()
{
    m_server->close();
}

void HttpServer::acceptPending()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection())
        new detail::HttpConnection(socket, m_dispatcher, m_upgradeHook, m_limits, m_budget, this);
}

} // namespace quenli::gateway::http
