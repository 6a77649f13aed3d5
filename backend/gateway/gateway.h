#pragma once

#include "core/clock.h"
#include "gateway/config.h"
#include "gateway/context.h"
#include "gateway/db/db_pool.h"
#include "gateway/http/http_server.h"
#include "gateway/request_auth.h"
#include "gateway/router.h"

#include <QObject>
#include <QUrl>

#include <memory>
#include <vector>

namespace quenli::gateway {

namespace auth {
class SignInThrottle;
}
namespace realtime {
class RealtimeService;
}
namespace rest {
class RestThreads;
}

/// The whole server: settings, database pool, request authentication, the
/// router and the service handlers behind it.
class Gateway : public QObject {
    Q_OBJECT
public:
    explicit Gateway(Config config, const core::Clock *clock = nullptr, QObject *parent = nullptr);
    ~Gateway() override;

    /// Connects to the database, listens and mounts the services.
    bool start(QString *error);

    quint16 port() const { return m_server.port(); }
    QUrl url() const;
    const Config &config() const { return m_config; }
    Router &router() { return m_router; }
    db::DbPool &pool() { return *m_pool; }
    realtime::RealtimeService &realtime() { return *m_realtime; }

private:
    void mountServices();

    Config m_config;
    core::SystemClock m_systemClock;
    const core::Clock &m_clock;
    RequestAuth m_auth;
    std::unique_ptr<db::DbPool> m_pool;
    Router m_router;
    http::HttpServer m_server;
    std::unique_ptr<Context> m_context;
    std::unique_ptr<auth::SignInThrottle> m_signInThrottle; // before the handlers that use it
    std::vector<std::unique_ptr<Handler>> m_handlers;
    realtime::RealtimeService *m_realtime = nullptr; // one of m_handlers
    rest::RestThreads *m_rest = nullptr; // one of m_handlers
};

} // namespace quenli::gateway
