#include "gateway/rest/rest_worker.h"

#include "core/logging.h"
#include "gateway/rest/pending_answer.h"
#include "gateway/rest/rest_handler.h"

#include <QCoroSignal>
#include <QThread>

namespace quenli::gateway::rest {

/// Every request that is not REST: answered by the gateway's router on its
/// own thread, awaited here.
class RestWorker::OnMainThread final : public Handler {
public:
    OnMainThread(Router &main, QObject *mainContext, core::ErrorZone &zone)
        : m_main(main)
        , m_mainContext(mainContext)
        , m_zone(zone)
    {
    }

    // A head is relayed like a request: the main router asks its handler.
    QCoro::Task<http::HttpResponse> admit(http::HttpRequest head) override
    {
        co_return co_await handle(std::move(head));
    }

    QCoro::Task<http::HttpResponse> handle(http::HttpRequest request) override
    {
        const quint64 id = m_answers->nextId();
        PendingAnswer pending(m_answers, id);
        // The request is moved into the call; Qt's shared data counts
        // references atomically, so copies may cross threads.
        QMetaObject::invokeMethod(m_mainContext,
            [main = &m_main, zone = &m_zone, answers = m_answers, id, request = std::move(request)]() mutable {
                core::detach(*zone, relay(*main, answers, id, std::move(request)));
            });
        co_await qCoro(&pending, &PendingAnswer::answered);
        co_return pending.response;
    }

private:
    static QCoro::Task<> relay(Router &main, std::shared_ptr<AnswerBox> answers, quint64 id, http::HttpRequest request)
    {
        http::HttpResponse response;
        try {
            response = co_await main.dispatch(std::move(request));
        } catch (const std::exception &error) {
            qCWarning(core::lcGatewayHttp).noquote() << "request failed:" << QString::fromUtf8(error.what());
            response = http::HttpResponse::empty(500);
        }
        // Delivered to the waiting thread whatever happened, so nobody waits forever.
        answers->deliver(id, std::move(response));
    }

    Router &m_main;
    QObject *m_mainContext;
    core::ErrorZone &m_zone; // the gateway thread's
    std::shared_ptr<AnswerBox> m_answers = std::make_shared<AnswerBox>();
};

RestWorker::RestWorker(
    const Context &shared, int connections, Router &main, QObject *mainContext, core::ErrorZone &mainZone)
    : m_shared(shared)
    , m_connectionCount(connections)
    , m_elsewhere(std::make_unique<OnMainThread>(main, mainContext, mainZone))
{
}

RestWorker::~RestWorker() = default;

bool RestWorker::open(QString *error)
{
    m_pool = std::make_unique<db::DbPool>(m_shared.pool.url(), m_connectionCount);
    m_pool->setReconnectDelays({ m_shared.config.dbReconnectMinMs, m_shared.config.dbReconnectMaxMs });
    if (!m_pool->open(error))
        return false;
    // The settings and the request check are read-only; the pool is this thread's.
    m_context = std::make_unique<Context>(
        Context { m_shared.config, *m_pool, m_shared.auth, m_shared.clock, m_shared.publicUrl });
    m_handler = std::make_unique<RestHandler>(*m_context);
    m_router.add(QStringLiteral("/rest/v1"), m_handler.get());
    // The empty prefix matches every path, after every longer one.
    m_router.add(QString(), m_elsewhere.get());
    m_connections = std::make_unique<QObject>();
    return true;
}

QCoro::Task<http::HttpResponse> RestWorker::dispatch(http::HttpRequest request)
{
    co_return co_await m_router.dispatch(std::move(request));
}

void RestWorker::close(QThread *thread)
{
    m_connections.reset();
    m_handler.reset();
    m_context.reset();
    m_pool.reset();
    moveToThread(thread);
}

} // namespace quenli::gateway::rest
