#pragma once

#include "core/error_zone.h"
#include "gateway/context.h"
#include "gateway/http/http_server.h"
#include "gateway/router.h"

#include <QObject>

#include <memory>
#include <vector>

class QThread;

namespace quenli::gateway::rest {

class RestHandler;
class RestWorker;

/// "/rest/v1" over several cores: worker threads serve HTTP connections of
/// their own, each with its own event loop, database connections and schema
/// cache, and answer their REST requests themselves. What reaches this
/// thread's router (every request without workers) is answered here.
class RestThreads : public QObject, public Handler {
    Q_OBJECT
public:
    RestThreads(const Context &context, int workers, Router &router, QObject *parent = nullptr);
    ~RestThreads() override;

    /// Starts the workers; false (and `error`) when one cannot reach the
    /// database.
    bool start(QString *error);

    /// What the HTTP server hands connections to; empty without workers.
    QList<http::HttpWorker> workers() const;

    [[nodiscard]] QCoro::Task<http::HttpResponse> handle(http::HttpRequest request) override;
    [[nodiscard]] QCoro::Task<http::HttpResponse> admit(http::HttpRequest head) override;

private:
    const Context &m_context;
    int m_workerCount;
    Router &m_router;
    core::ErrorZone m_zone;
    std::unique_ptr<RestHandler> m_local;
    std::vector<QThread *> m_threads;
    std::vector<RestWorker *> m_workers;
};

} // namespace quenli::gateway::rest
