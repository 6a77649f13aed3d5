#pragma once

#include "core/error_zone.h"
#include "gateway/context.h"
#include "gateway/db/db_pool.h"
#include "gateway/http/http_message.h"
#include "gateway/router.h"

#include <QObject>

#include <memory>

namespace quenli::gateway::rest {

class AnswerBox;
class RestHandler;

/// Serves HTTP connections on a thread of its own: REST requests are
/// answered here, with this thread's own database connections and schema
/// cache; any other request is handed to the router on the gateway's thread
/// and its answer awaited. Shares nothing that changes with other threads.
/// Lives in its thread: call it only through queued invocations.
class RestWorker : public QObject {
    Q_OBJECT
public:
    /// `main`, `mainContext` and `mainZone` belong to the gateway's thread.
    RestWorker(const Context &shared, int connections, Router &main, QObject *mainContext, core::ErrorZone &mainZone);
    ~RestWorker() override;

    /// Connects to the database; false (and `error`) when it cannot.
    bool open(QString *error);

    /// Answers one request read by a connection of this thread.
    [[nodiscard]] QCoro::Task<http::HttpResponse> dispatch(http::HttpRequest request);

    /// The parent of this thread's connections, once open.
    QObject *connections() const { return m_connections.get(); }

    /// Closes the connections, lets go of the database and hands this object
    /// back to `thread`, so that it can be deleted there once its own thread
    /// has ended.
    void close(QThread *thread);

private:
    class OnMainThread;

    const Context &m_shared;
    int m_connectionCount;
    std::unique_ptr<db::DbPool> m_pool;
    std::unique_ptr<Context> m_context;
    std::unique_ptr<RestHandler> m_handler;
    std::unique_ptr<Handler> m_elsewhere;
    Router m_router;
    std::unique_ptr<QObject> m_connections;
};

} // namespace quenli::gateway::rest
