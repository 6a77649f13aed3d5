#pragma once

#include "gateway/http/http_message.h"

namespace quenli::gateway::storage {

/// A storage error: HTTP 400 for every refusal, the logical status in the
/// body's "statusCode", as the hosted service answers (500 stays 500).
http::HttpResponse storageError(int statusCode, const char *code, const char *error, const QString &message);

http::HttpResponse objectNotFound();
http::HttpResponse bucketNotFound();
http::HttpResponse invalidKey();
http::HttpResponse policyRefused();

} // namespace quenli::gateway::storage
