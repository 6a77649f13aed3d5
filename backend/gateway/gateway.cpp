/*
 * Assembles the server and brings it up in a fixed order. The constructor only wires the HTTP
 * server to the router; start then opens the database pool, listens, builds the context the
 * services share, mounts them, and starts the REST workers and the realtime service. Requests pass
 * from the HTTP server through the router to the handler mounted for their prefix. The router
 * holds plain pointers, while the gateway owns the handlers.
 */
#include "gateway/gateway.h"

#include "core/logging.h"
#include "gateway/auth/auth_handler.h"
#include "gateway/auth/sign_in_throttle.h"
#include "gateway/functions/functions_handler.h"
#include "gateway/health_handler.h"
#include "gateway/realtime/realtime_service.h"
#include "gateway/rest/rest_threads.h"
#include "gateway/storage/storage_handler.h"

namespace quenli::gateway {

namespace {
constexpr int poolSize = 8;
}

// The initialisers depend on the order of the members in the class: m_config is filled before
// m_auth reads its keys, and m_systemClock comes before the m_clock reference that may bind to it.
// A clock passed in is not copied, so it must outlive the gateway.
Gateway::Gateway(Config config, const core::Clock *clock, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_clock(clock ? *clock : m_systemClock)
    , m_auth(m_config.jwtSecret, m_config.anonKey, m_config.serviceKey, m_clock)
    , m_server([this](http::HttpRequest request) { return m_router.dispatch(std::move(request)); })
{
    http::HttpLimits limits;
    limits.headTimeoutMs = m_config.httpHeadTimeoutMs;
    limits.idleTimeoutMs = m_config.httpIdleTimeoutMs;
    // A request with a body is first dispatched as its head alone, marked as admission; the body
    // is read only if the answer is 100.
    limits.admitHeads = true;
    m_server.setLimits(limits);
    // Returning false leaves the socket with the connection, which then answers the request as
    // plain HTTP.
    m_server.setUpgradeHook(
        [this](QTcpSocket *socket, const http::HttpRequest &head) { return m_router.upgrade(socket, head); });
}

Gateway::~Gateway()
{
    // Members are destroyed in reverse order, the handlers before the server, so the server is
    // closed while they still exist.
    m_server.close();
}

bool Gateway::start(QString *error)
{
    m_pool = std::make_unique<db::DbPool>(m_config.dbUrl, poolSize, this);
    m_pool->setReconnectDelays({ m_config.dbReconnectMinMs, m_config.dbReconnectMaxMs });
    QString dbError;
    if (!m_pool->open(&dbError)) {
        if (error)
            *error = QStringLiteral("cannot connect to the database: ") + dbError;
        return false;
    }
    if (!m_server.listen(m_config.host, m_config.port)) {
        if (error)
            *error = QStringLiteral("cannot listen: ") + m_server.errorString();
        return false;
    }
    // Needs the open pool, and must follow listen because url() is built from the port the server
    // reports.
    m_context = std::make_unique<Context>(Context { m_config, *m_pool, m_auth, m_clock, url() });
    // Sets m_rest and m_realtime, which the steps below use.
    mountServices();
    QString restError;
    if (!m_rest->start(&restError)) {
        if (error)
            *error = QStringLiteral("cannot start the REST workers: ") + restError;
        return false;
    }
    m_server.setWorkers(m_rest->workers());
    QString realtimeError;
    if (!m_realtime->start(&realtimeError)) {
        if (error)
            *error = QStringLiteral("cannot follow database changes: ") + realtimeError;
        return false;
    }
    return true;
}

QUrl Gateway::url() const
{
    return m_config.publicUrlFor(port());
}

void Gateway::mountServices()
{
    // One handler per service prefix; the router does not own them.
    auto mount = [this](const QString &prefix, std::unique_ptr<Handler> handler) {
        // The router keeps only the raw pointer; moving the owner into m_handlers does not move
        // the handler itself, so the pointer stays valid.
        m_router.add(prefix, handler.get());
        m_handlers.push_back(std::move(handler));
    };
    mount(QStringLiteral("/health"), std::make_unique<HealthHandler>(*m_pool));
    auto rest = std::make_unique<rest::RestThreads>(*m_context, m_config.restWorkers, m_router);
    // Taken before the move below, which leaves the local pointer empty.
    m_rest = rest.get();
    mount(QStringLiteral("/rest/v1"), std::move(rest));
    // Failed password checks count together, whichever way they came in.
    m_signInThrottle = std::make_unique<auth::SignInThrottle>(m_clock);
    mount(QStringLiteral("/auth/v1"), std::make_unique<auth::AuthHandler>(*m_context, *m_signInThrottle));
    mount(QStringLiteral("/storage/v1"), std::make_unique<storage::StorageHandler>(*m_context));
    mount(
        QStringLiteral("/functions/v1"), std::make_unique<functions::FunctionsHandler>(*m_context, *m_signInThrottle));

    realtime::RealtimeLimits limits;
    limits.idleTimeoutMs = m_config.realtimeIdleTimeoutMs;
    limits.maxQueuedBytes = m_config.realtimeMaxQueuedBytes;
    auto realtime = std::make_unique<realtime::RealtimeService>(*m_context, limits);
    m_realtime = realtime.get();
    // The websocket path gets its own upgrade route, while plain HTTP requests under the same
    // prefix go to the service as an ordinary handler.
    m_router.addUpgrade(QStringLiteral("/realtime/v1/websocket"),
        [service = m_realtime](
            QTcpSocket *socket, const http::HttpRequest &head) { return service->takeUpgrade(socket, head); });
    mount(QStringLiteral("/realtime/v1"), std::move(realtime));
}

} // namespace quenli::gateway
