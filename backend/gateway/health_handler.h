#pragma once

#include "gateway/db/db_pool.h"
#include "gateway/router.h"

namespace quenli::gateway {

/// GET /health: 200 while the database answers, 503 while it does not, so
/// a supervisor sees a gateway that has lost its database.
class HealthHandler : public Handler {
public:
    explicit HealthHandler(db::DbPool &pool)
        : m_pool(pool)
    {
    }

    [[nodiscard]] QCoro::Task<http::HttpResponse> handle(http::HttpRequest request) override;

private:
    db::DbPool &m_pool;
};

} // namespace quenli::gateway
