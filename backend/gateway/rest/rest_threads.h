#pragma once

#include "gateway/context.h"
#include "gateway/router.h"

#include <QHash>
#include <QObject>

#include <memory>
#include <vector>

class QThread;

namespace quenli::gateway::rest {

class PendingAnswer;
class RestHandler;
class RestWorker;

/// "/rest/v1" over several cores: requests are authenticated here and
/// answered by worker threads in turn, each with its own event loop,
/// database connections and schema cache. Without workers they are answered
/// on this thread.
class RestThreads : public QObject, public Handler {
    Q_OBJECT
public:
    RestThreads(const Context &context, int workers, QObject *parent = nullptr);
    ~RestThreads() override;

    /// Starts the workers; false (and `error`) when one cannot reach the
    /// database.
    bool start(QString *error);

    [[nodiscard]] QCoro::Task<http::HttpResponse> handle(http::HttpRequest request) override;

private:
    void finish(quint64 id, http::HttpResponse response);

    const Context &m_context;
    int m_workerCount;
    std::unique_ptr<RestHandler> m_local;
    std::vector<QThread *> m_threads;
    std::vector<RestWorker *> m_workers;
    size_t m_next = 0;
    quint64 m_lastId = 0;
    QHash<quint64, PendingAnswer *> m_waiting; // on this thread only
};

} // namespace quenli::gateway::rest
