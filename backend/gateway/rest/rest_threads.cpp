#include "gateway/rest/rest_threads.h"

#include "gateway/rest/pending_answer.h"
#include "gateway/rest/rest_handler.h"
#include "gateway/rest/rest_worker.h"

#include <QCoroSignal>
#include <QThread>

namespace quenli::gateway::rest {

namespace {

// Each worker's share of the database: reads wait on the database, so a
// few connections keep one thread busy.
constexpr int kConnectionsPerWorker = 4;

} // namespace

RestThreads::RestThreads(const Context &context, int workers, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_workerCount(workers)
    , m_local(std::make_unique<RestHandler>(context))
{
}

RestThreads::~RestThreads()
{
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
        auto *worker = new RestWorker(m_context, kConnectionsPerWorker);
        worker->moveToThread(thread);
        thread->start();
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

QCoro::Task<http::HttpResponse> RestThreads::handle(http::HttpRequest request)
{
    // Tokens are checked here, so the clock is read on this thread alone.
    const AuthResult auth = m_context.auth.authenticate(request);
    if (std::optional<http::HttpResponse> refused = RestHandler::refusal(auth))
        co_return *refused;
    if (m_workers.empty())
        co_return co_await m_local->respond(std::move(request), auth.caller);

    RestWorker *worker = m_workers[m_next];
    m_next = (m_next + 1) % m_workers.size();
    const quint64 id = ++m_lastId;
    PendingAnswer pending(m_waiting, id);
    // Outlives the workers: its destructor ends their threads first.
    RestThreads *front = this;
    // The request and the caller are moved into the worker's call; Qt's
    // shared data counts references atomically, so copies may cross threads.
    QMetaObject::invokeMethod(worker, [worker, front, id, request = std::move(request), caller = auth.caller] {
        worker->answer(request, caller, [front, id](http::HttpResponse response) {
            // Back on the thread that waits, through its queue.
            QMetaObject::invokeMethod(
                front, [front, id, response = std::move(response)] { front->finish(id, response); },
                Qt::QueuedConnection);
        });
    });
    co_await qCoro(&pending, &PendingAnswer::answered);
    co_return pending.response;
}

void RestThreads::finish(quint64 id, http::HttpResponse response)
{
    if (PendingAnswer *pending = m_waiting.value(id))
        pending->finish(std::move(response));
}

} // namespace quenli::gateway::rest
