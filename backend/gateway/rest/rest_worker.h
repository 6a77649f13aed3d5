#pragma once

#include "core/error_zone.h"
#include "gateway/context.h"
#include "gateway/db/db_pool.h"
#include "gateway/http/http_message.h"
#include "gateway/request_auth.h"

#include <QObject>

#include <functional>
#include <memory>

namespace quenli::gateway::rest {

class RestHandler;

/// Answers REST requests on a thread of its own, with its own database
/// connections and schema cache; it shares nothing that changes with other
/// threads. Lives in that thread: call it only through queued invocations.
class RestWorker : public QObject {
    Q_OBJECT
public:
    RestWorker(const Context &shared, int connections);
    ~RestWorker() override;

    /// Connects to the database; false (and `error`) when it cannot.
    bool open(QString *error);

    /// Answers `request` from `caller`, then calls `done` with the response
    /// on this thread.
    void answer(http::HttpRequest request, Caller caller, std::function<void(http::HttpResponse)> done);

    /// Lets go of the connections and hands this object back to `thread`, so
    /// that it can be deleted there once its own thread has ended.
    void close(QThread *thread);

private:
    [[nodiscard]] QCoro::Task<> run(
        http::HttpRequest request, Caller caller, std::function<void(http::HttpResponse)> done);

    const Context &m_shared;
    int m_connections;
    core::ErrorZone m_zone;
    std::unique_ptr<db::DbPool> m_pool;
    std::unique_ptr<Context> m_context;
    std::unique_ptr<RestHandler> m_handler;
};

} // namespace quenli::gateway::rest
