/*
 * Answers the health check by running a trivial query on a pooled connection, so the result
 * reflects a real round trip to the database.
 */
#include "gateway/health_handler.h"

#include "gateway/db/transaction.h"

namespace quenli::gateway {

QCoro::Task<http::HttpResponse> HealthHandler::handle(http::HttpRequest request)
{
    if (!request.subPath.isEmpty())
        co_return http::HttpResponse::json(404, QByteArray(R"({"message":"no Route matched with those values"})"));
    try {
        db::DbLease lease = co_await m_pool.acquire();
        co_await lease.connection()->exec(QByteArray("select 1"));
    } catch (const db::PgError &) {
        co_return http::HttpResponse::json(503, QByteArray(R"({"status":"unavailable","database":"unreachable"})"));
    }
    co_return http::HttpResponse::json(200, QByteArray(R"({"status":"ok","database":"ok"})"));
}

} // namespace quenli::gateway
