#pragma once

#include "gateway/context.h"
#include "gateway/rest/query.h"
#include "gateway/rest/schema_cache.h"
#include "gateway/router.h"

#include <QElapsedTimer>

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

private:
    struct Negotiated {
        bool single = false; // Accept: application/vnd.pgrst.object+json
        bool representation = false;
        QString resolution; // merge-duplicates / ignore-duplicates
    };

    [[nodiscard]] QCoro::Task<http::HttpResponse> serve(http::HttpRequest request, Caller caller);
    [[nodiscard]] QCoro::Task<http::HttpResponse> serveTable(
        const http::HttpRequest &request, const Caller &caller, const Table &table, const Negotiated &negotiated);
    [[nodiscard]] QCoro::Task<http::HttpResponse> serveFunction(
        const http::HttpRequest &request, const Caller &caller, const QString &name, const Negotiated &negotiated);
    [[nodiscard]] QCoro::Task<http::HttpResponse> run(const Caller &caller, QString sql, QList<db::PgParam> params,
        const Negotiated &negotiated, int status, bool withBody);

    /// Loads the catalog on first use; reloads (at most once a second) when a
    /// name is missing, since tables may appear after start.
    [[nodiscard]] QCoro::Task<> ensureSchema(bool missingName);

    const Context &m_context;
    SchemaCache m_cache;
    bool m_loaded = false;
    QElapsedTimer m_sinceReload;
};

} // namespace quenli::gateway::rest
