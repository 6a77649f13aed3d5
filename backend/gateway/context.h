#pragma once

#include "core/clock.h"
#include "gateway/config.h"
#include "gateway/db/db_pool.h"
#include "gateway/request_auth.h"

#include <QUrl>

namespace quenli::gateway {

/// What every service handler is built with. Outlives the handlers.
struct Context {
    const Config &config;
    db::DbPool &pool;
    const RequestAuth &auth;
    const core::Clock &clock;
    QUrl publicUrl; // the origin clients reach, for signed and public URLs
};

} // namespace quenli::gateway
