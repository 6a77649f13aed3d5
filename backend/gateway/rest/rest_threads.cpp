/*
 * Starts and stops the worker threads for REST and answers on its own thread whatever arrives
 * through handle or admit. start must succeed before workers() is asked for its list, since a
 * worker's connection parent exists only once it has opened. The blocking calls into the workers
 * need their event loops running.
 */
#include "gateway/rest/rest_threads.h"

#include "core/logging.h"
#include "gateway/rest/rest_handler.h"
#include "gateway/rest/rest_worker.h"

#include <QThread>

#include <algorithm>

namespace quenli::gateway::rest {

namespace {

// The workers share this many database connections, at least two each:
// reads wait on the database, so a few keep one thread busy, and more
// threads must not crowd out the database's other clients.
constexpr int kConnections = 16;
constexpr int kMinConnectionsPerWorker = 2;

} // namespace

RestThreads::RestThreads(const Context &context, int workers, Router &router, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_workerCount(workers)
    , m_router(router)
    , m_zone([](std::exception_ptr error) {
        qCWarning(core::lcGatewayRest).noquote() << core::ErrorZone::formatUnhandled(error);
    })
    , m_local(std::make_unique<RestHandler>(context))
{
}

RestThreads::~RestThreads()
{
    // The order matters: close must run while the worker's event loop still turns, and it moves
    // the worker back to this thread. Once wait returns, nothing else runs on the old thread and
    // both objects can be deleted here.
    QThread *here = thread();
    for (size_t i = 0; i < m_workers.size(); ++i) {
        RestWorker *worker = m_workers[i];
        QMetaObject::invokeMethod(
            worker, [worker, here] { worker->close(here); }, Qt::BlockingQueuedConnection);
        m_threads[i]->quit();
        m_threads[i]->wait();
        delete worker;
        delete m_threads[i];
    }
}

bool RestThreads::start(QString *error)
{
    for (int i = 0; i < m_workerCount; ++i) {
        auto *thread = new QThread;
        thread->setObjectName(QStringLiteral("rest-%1").arg(i));
        // Four workers get 16 / 4 = 4 connections each. With twelve the division gives 1, so the
        // minimum of 2 applies and the total rises to 24.
        const int connections = std::max(kMinConnectionsPerWorker, kConnections / m_workerCount);
        auto *worker = new RestWorker(m_context, connections, m_router, this, m_zone);
        worker->moveToThread(thread);
        thread->start();
        // Recorded before opening, so the destructor also stops and deletes a worker whose open
        // failed.
        m_threads.push_back(thread);
        m_workers.push_back(worker);
        bool opened = false;
        QString failure;
        // Its connections must belong to its thread, so it opens them there.
        QMetaObject::invokeMethod(
            worker, [&] { opened = worker->open(&failure); }, Qt::BlockingQueuedConnection);
        if (!opened) {
            if (error)
                *error = failure;
            return false;
        }
    }
    return true;
}

QList<http::HttpWorker> RestThreads::workers() const
{
    QList<http::HttpWorker> workers;
    // The lambda holds a bare pointer, so it must not be called once this object is destroyed.
    for (RestWorker *worker : m_workers)
        workers.append({ worker->connections(),
            [worker](http::HttpRequest request) { return worker->dispatch(std::move(request)); } });
    return workers;
}

QCoro::Task<http::HttpResponse> RestThreads::handle(http::HttpRequest request)
{
    co_return co_await m_local->handle(std::move(request));
}

QCoro::Task<http::HttpResponse> RestThreads::admit(http::HttpRequest head)
{
    co_return co_await m_local->admit(std::move(head));
}

} // namespace quenli::gateway::rest
