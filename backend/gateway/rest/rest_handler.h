#pragma once

#include "gateway/context.h"
#include "gateway/rest/query.h"
#include "gateway/rest/read_plans.h"
#include "gateway/rest/schema_cache.h"
#include "gateway/router.h"
#include "gateway/verified_tokens.h"

#include <optional>

namespace quenli::gateway::rest {

class RestError;
struct WriteRequest;

/// /rest/v1: tables and functions of the exposed schema in the PostgREST
/// query syntax, each request in one transaction as the caller's role, so
/// row-level security decides what it may see and change.
class RestHandler final : public Handler {
public:
    explicit RestHandler(const Context &context);

    [[nodiscard]] QCoro::Task<http::HttpResponse> handle(http::HttpRequest request) override;
    /// Refuses a request whose key or token is bad before its body is read.
    [[nodiscard]] QCoro::Task<http::HttpResponse> admit(http::HttpRequest head) override;

    /// The answer to `request` from an authenticated `caller`: errors as
    /// their responses, never thrown.
    [[nodiscard]] QCoro::Task<http::HttpResponse> respond(http::HttpRequest request, Caller caller);

    /// The authentication failure's response, if `auth` failed.
    static std::optional<http::HttpResponse> refusal(const AuthResult &auth);

private:
    struct Negotiated {
        bool single = false; // Accept: application/vnd.pgrst.object+json
        bool representation = false;
        QString resolution; // merge-duplicates / ignore-duplicates
    };

    [[nodiscard]] QCoro::Task<http::HttpResponse> serve(http::HttpRequest request, Caller caller);
    // Both hold `schema` until they answer: what they looked up stays valid.
    [[nodiscard]] QCoro::Task<http::HttpResponse> serveTable(const http::HttpRequest &request, const Caller &caller,
        SchemaRef schema, const Table &table, const Negotiated &negotiated);
    [[nodiscard]] QCoro::Task<http::HttpResponse> serveFunction(
        const http::HttpRequest &request, const Caller &caller, const QString &name, const Negotiated &negotiated);
    [[nodiscard]] QCoro::Task<http::HttpResponse> run(const Caller &caller, QByteArray sql, QList<db::PgParam> params,
        const Negotiated &negotiated, int status, bool withBody);

    const Context &m_context;
    SchemaCache m_cache;
    VerifiedTokens m_tokens;
    ReadPlans m_plans;
};

} // namespace quenli::gateway::rest
