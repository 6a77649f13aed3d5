#include "gateway/rest/rest_worker.h"

#include "core/logging.h"
#include "gateway/rest/rest_handler.h"

#include <QThread>

namespace quenli::gateway::rest {

RestWorker::RestWorker(const Context &shared, int connections)
    : m_shared(shared)
    , m_connections(connections)
    , m_zone([](std::exception_ptr error) {
        qCWarning(core::lcGatewayRest).noquote() << core::ErrorZone::formatUnhandled(error);
    })
{
}

RestWorker::~RestWorker() = default;

bool RestWorker::open(QString *error)
{
    m_pool = std::make_unique<db::DbPool>(m_shared.pool.url(), m_connections);
    m_pool->setReconnectDelays({ m_shared.config.dbReconnectMinMs, m_shared.config.dbReconnectMaxMs });
    if (!m_pool->open(error))
        return false;
    // The settings and the request check are read-only; the pool is this thread's.
    m_context = std::make_unique<Context>(
        Context { m_shared.config, *m_pool, m_shared.auth, m_shared.clock, m_shared.publicUrl });
    m_handler = std::make_unique<RestHandler>(*m_context);
    return true;
}

void RestWorker::answer(http::HttpRequest request, Caller caller, std::function<void(http::HttpResponse)> done)
{
    core::detach(m_zone, run(std::move(request), std::move(caller), std::move(done)));
}

QCoro::Task<> RestWorker::run(http::HttpRequest request, Caller caller, std::function<void(http::HttpResponse)> done)
{
    http::HttpResponse response;
    try {
        response = co_await m_handler->respond(std::move(request), std::move(caller));
    } catch (const std::exception &error) {
        qCWarning(core::lcGatewayRest).noquote() << "request failed:" << error.what();
        response = http::HttpResponse::empty(500);
    }
    done(std::move(response));
}

void RestWorker::close(QThread *thread)
{
    m_handler.reset();
    m_context.reset();
    m_pool.reset();
    moveToThread(thread);
}

} // namespace quenli::gateway::rest
