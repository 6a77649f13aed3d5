#include "gateway/gateway.h"

#include "core/logging.h"

namespace quenli::gateway {

namespace {
constexpr int poolSize = 8;
}

Gateway::Gateway(Config config, const core::Clock *clock, QObject *parent)
    : QObject(parent),
      m_config(std::move(config)),
      m_clock(clock ? *clock : m_systemClock),
      m_auth(m_config.jwtSecret, m_config.anonKey, m_config.serviceKey, m_clock),
      m_server([this](http::HttpRequest request) { return m_router.dispatch(std::move(request)); })
{
    m_server.setUpgradeHook([this](QTcpSocket *socket, const http::HttpRequest &head) {
        return m_router.upgrade(socket, head);
    });
}

Gateway::~Gateway()
{
    m_server.close();
}

bool Gateway::start(QString *error)
{
    m_pool = std::make_unique<db::DbPool>(m_config.dbUrl, poolSize, this);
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
    m_context = std::make_unique<Context>(Context{m_config, *m_pool, m_auth, m_clock, url()});
    mountServices();
    return true;
}

QUrl Gateway::url() const
{
    return m_config.publicUrlFor(port());
}

void Gateway::mountServices()
{
    // Each service: m_handlers.push_back(std::make_unique<XHandler>(*m_context));
    //               m_router.add(QStringLiteral("/x/v1"), m_handlers.back().get());
}

} // namespace quenli::gateway
