/*
 * Answers each REST request with one SQL statement whose result already holds the JSON to send.
 * handle authenticates, respond turns thrown errors into responses, serve reads headers and path
 * and picks serveTable or serveFunction, and these build the SQL, which run executes except for
 * scalar and void functions. The inner coroutines take request, caller and negotiated options by
 * reference from the frame that awaits them, so they must be awaited there and not detached. Table
 * and function pointers lead into a schema snapshot, so a SchemaRef has to be held for as long as
 * they are used.
 */
#include "gateway/rest/rest_handler.h"

#include "core/logging.h"
#include "core/secret_mask.h"
#include "gateway/db/transaction.h"
#include "gateway/rest/query_parser.h"
#include "gateway/rest/rest_error.h"
#include "gateway/rest/sql_builder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quenli::gateway::rest {

using http::HttpRequest;
using http::HttpResponse;

namespace {

const QByteArray objectMediaType = "application/vnd.pgrst.object+json";

// An expired token gets PGRST303 and every other failure PGRST301, so a client can tell the two
// apart although the status is 401 for both.
RestError authError(const AuthResult &result)
{
    const QString code
        = result.failure == AuthFailure::ExpiredToken ? QStringLiteral("PGRST303") : QStringLiteral("PGRST301");
    return RestError(401, code, result.message);
}

// A blank body counts as an empty object: a function without arguments can be called with no body,
// and a blank insert becomes one row without keys. Text that does not parse is refused with 400
// before any SQL runs.
QJsonValue parseBody(const QByteArray &body)
{
    if (body.trimmed().isEmpty())
        return QJsonObject {};
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw RestError(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"), error.errorString());
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// The built statements give the row count first.
int rowCount(const db::PgResult &result)
{
    return result.rows() > 0 ? result.value(0, 0).toInt() : 0;
}

// The list parser is given a parenthesised list, so columns=a,b goes in as (a,b). An empty result
// means that the parameter is absent, and serveTable then falls back to the keys of the rows.
QStringList columnsParameter(const HttpRequest &request)
{
    QStringList columns;
    if (!request.hasQuery(u"columns"))
        return columns;
    for (const QString &item : parser::parseList(u'(' + request.queryValue(u"columns") + u')'))
        columns.append(item.trimmed());
    return columns;
}

} // namespace

RestHandler::RestHandler(const Context &context)
    : m_context(context)
    , m_cache(context.pool)
    , m_tokens(context.auth)
{
}

// A key error takes precedence over a token error. std::nullopt means the request may go on;
// handle and admit send any other value back unchanged.
std::optional<HttpResponse> RestHandler::refusal(const AuthResult &auth)
{
    if (const auto keyError = RequestAuth::apiKeyError(auth))
        return *keyError;
    if (auth.ok())
        return std::nullopt;
    HttpResponse response = authError(auth).toResponse();
    response.setHeader(
        "WWW-Authenticate", "Bearer error=\"invalid_token\", error_description=\"" + auth.message.toUtf8() + '"');
    return response;
}

QCoro::Task<HttpResponse> RestHandler::handle(HttpRequest request)
{
    const AuthResult auth = m_context.auth.authenticate(request, &m_tokens);
    if (std::optional<HttpResponse> refused = refusal(auth))
        co_return *refused;
    co_return co_await respond(std::move(request), auth.caller);
}

// An empty 100 means "go on". The caller found here is dropped, so handle authenticates the
// complete request again.
QCoro::Task<HttpResponse> RestHandler::admit(HttpRequest head)
{
    if (std::optional<HttpResponse> refused = refusal(m_context.auth.authenticate(head, &m_tokens)))
        co_return *refused;
    co_return HttpResponse::empty(100);
}

QCoro::Task<HttpResponse> RestHandler::respond(HttpRequest request, Caller caller)
{
    // Masked only for a line that is written: the masking runs regular
    // expressions over the target, a few per cent of a read.
    const bool logged = core::lcGatewayRest().isDebugEnabled();
    // Both are copied before the request is moved into serve, after which its fields can no longer
    // be relied on for the log line.
    const QByteArray method = logged ? request.method : QByteArray();
    const QString target = logged ? core::maskSecrets(QString::fromUtf8(request.target)) : QString();
    HttpResponse response;
    try {
        // The caller is copied, not moved, because the PgError branch still needs it to work out
        // the status.
        response = co_await serve(std::move(request), caller);
    } catch (const RestError &error) {
        response = error.toResponse();
    } catch (const db::PgError &error) {
        response = RestError::fromDatabase(error, caller).toResponse();
    }
    if (logged)
        qCDebug(core::lcGatewayRest).noquote() << method << target << response.status;
    co_return response;
}

QCoro::Task<HttpResponse> RestHandler::serve(HttpRequest request, Caller caller)
{
    // Reads name their schema in Accept-Profile, all other methods in Content-Profile. That
    // includes a POST to a function, even one that just reads. No header means the cache's schema.
    const bool reading = request.method == "GET" || request.method == "HEAD";
    const QByteArray profile = request.header(reading ? "accept-profile" : "content-profile");
    if (!profile.isEmpty() && profile != m_cache.schema().toUtf8())
        throw RestError(406, QStringLiteral("PGRST106"),
            QStringLiteral("The schema must be one of the following: %1").arg(m_cache.schema()));

    Negotiated negotiated;
    const QByteArray accept = request.header("accept");
    // A plain substring test: the object type wins wherever it stands in the list, and quality
    // values play no part. A missing Accept header gets the JSON array.
    if (accept.contains(objectMediaType))
        negotiated.single = true;
    else if (!accept.isEmpty() && !accept.contains("application/json") && !accept.contains("*/*"))
        throw RestError(406, QStringLiteral("PGRST107"),
            QStringLiteral("None of these media types are available: %1").arg(QString::fromUtf8(accept)));
    // Preferences not recognised here are skipped without an error, and of several resolution
    // items the last one counts. "resolution=" is 11 characters long, so mid(11) leaves the bare
    // value, such as merge-duplicates.
    for (const QByteArray &raw : request.header("prefer").split(',')) {
        const QByteArray item = raw.trimmed();
        if (item == "return=representation")
            negotiated.representation = true;
        else if (item.startsWith("resolution="))
            negotiated.resolution = QString::fromUtf8(item.mid(11));
    }

    // Empty parts are dropped, so a trailing slash makes no difference. Two parts starting with
    // rpc name a function; a lone rpc is still looked up as a table.
    QStringList segments = request.subPath.split(u'/', Qt::SkipEmptyParts);
    if (segments.size() == 2 && segments.first() == u"rpc")
        co_return co_await serveFunction(request, caller, segments.last(), negotiated);
    if (segments.size() != 1)
        throw RestError(404, QStringLiteral("PGRST125"), QStringLiteral("Invalid path specified in request URL"));

    SchemaRef schema = co_await m_cache.current();
    const Table *table = schema->table(segments.first());
    if (!table) {
        // The table may be newer than the snapshot, so a miss asks once for a fresh one. The
        // lookup has to be repeated on the result, since assigning `schema` may free the old
        // snapshot and everything pointing into it.
        schema = co_await m_cache.refreshed(schema);
        table = schema->table(segments.first());
    }
    if (!table)
        throw RestError(404, QStringLiteral("PGRST205"),
            QStringLiteral("Could not find the table '%1.%2' in the schema cache")
                .arg(m_cache.schema(), segments.first()));
    co_return co_await serveTable(request, caller, schema, *table, negotiated);
}

QCoro::Task<HttpResponse> RestHandler::serveTable(const HttpRequest &request, const Caller &caller, SchemaRef schema,
    const Table &table, const Negotiated &negotiated)
{
    const QByteArray &method = request.method;
    if (method == "GET" || method == "HEAD") {
        ReadPlans::Plan plan;
        // The key holds neither the caller nor the Accept header: the role is applied by the
        // transaction, and run picks the array or the object from the same result. The plan is
        // copied out because the call to run moves its parts away, which would empty the stored
        // one.
        if (const ReadPlans::Plan *known = m_plans.find(schema, request.target)) {
            plan = *known;
        } else {
            SqlBuilder builder(*schema);
            plan.sql = builder.read(builder.resourceOf(table), parser::parseRead(request.query)).toUtf8();
            plan.params = builder.params();
            m_plans.insert(schema, request.target, plan);
        }
        co_return co_await run(caller, std::move(plan.sql), std::move(plan.params), negotiated, 200, true);
    }
    const ReadQuery query = parser::parseRead(request.query);
    SqlBuilder builder(*schema);
    if (method == "DELETE") {
        // The SQL is built in a statement of its own because it also fills the builder's
        // parameters. Inside the call to run, the order in which the two arguments are evaluated
        // would be unspecified.
        const QString sql = builder.remove(table, query);
        co_return co_await run(caller, sql.toUtf8(), builder.params(), negotiated,
            negotiated.representation ? 200 : 204, negotiated.representation);
    }
    if (method != "POST" && method != "PATCH")
        throw RestError(405, QStringLiteral("PGRST101"),
            QStringLiteral("Unsupported HTTP method: %1").arg(QString::fromLatin1(method)));

    const QJsonValue body = parseBody(request.body);
    WriteRequest write;
    // A single object is wrapped, so the checks and the column collection below deal with an array
    // in both cases.
    write.rows = body.isArray() ? body.toArray() : QJsonArray { body };
    for (const QJsonValue &row : write.rows) {
        if (!row.isObject())
            throw RestError(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"),
                QStringLiteral("Each row must be a JSON object"));
    }
    write.columns = columnsParameter(request);
    // One statement covers all rows, so its columns are the union of their keys:
    // [{"a":1},{"a":2,"b":3}] gives a and b, each once.
    if (write.columns.isEmpty()) {
        for (const QJsonValue &row : write.rows) {
            for (const QString &key : row.toObject().keys()) {
                if (!write.columns.contains(key))
                    write.columns.append(key);
            }
        }
    }
    QString sql;
    if (method == "PATCH") {
        // Tested on the body, not on the rows: an array is refused even if it holds a single
        // object, as the wrapping above hides the difference.
        if (body.isArray())
            throw RestError(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"),
                QStringLiteral("An update takes one JSON object"));
        sql = builder.update(table, write, query);
        co_return co_await run(caller, sql.toUtf8(), builder.params(), negotiated,
            negotiated.representation ? 200 : 204, negotiated.representation);
    }
    // Any other value leaves the resolution at WriteRequest's default. Updates have returned by
    // now, so neither this nor on_conflict affects them.
    if (negotiated.resolution == u"merge-duplicates")
        write.resolution = WriteRequest::Resolution::Merge;
    else if (negotiated.resolution == u"ignore-duplicates")
        write.resolution = WriteRequest::Resolution::Ignore;
    if (request.hasQuery(u"on_conflict")) {
        for (const QString &column : request.queryValue(u"on_conflict").split(u','))
            write.onConflict.append(column.trimmed());
    }
    sql = builder.insert(table, write, query);
    co_return co_await run(caller, sql.toUtf8(), builder.params(), negotiated, 201, negotiated.representation);
}

QCoro::Task<HttpResponse> RestHandler::serveFunction(
    const HttpRequest &request, const Caller &caller, const QString &name, const Negotiated &negotiated)
{
    QJsonObject args;
    QList<std::pair<QString, QString>> filters;
    if (request.method == "POST") {
        const QJsonValue body = parseBody(request.body);
        if (!body.isObject())
            throw RestError(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"),
                QStringLiteral("Arguments must be a JSON object"));
        args = body.toObject();
        // With POST the arguments come from the body alone, so every query item is a filter, even
        // one that shares its name with an argument.
        filters = request.query;
    } else if (request.method != "GET" && request.method != "HEAD") {
        throw RestError(405, QStringLiteral("PGRST101"),
            QStringLiteral("Unsupported HTTP method: %1").arg(QString::fromLatin1(request.method)));
    }

    // Held to the answer: `chosen` points into it.
    SchemaRef schema = co_await m_cache.current();
    QList<const Function *> candidates = schema->functions(name);
    if (candidates.isEmpty()) {
        schema = co_await m_cache.refreshed(schema);
        candidates = schema->functions(name);
    }
    // This has to wait for the candidates, because their argument names decide what each item is.
    // A name known to any overload counts as an argument for all of them, and if it is repeated
    // the last value stays.
    if (request.method != "POST") {
        // On GET, query items naming an argument are arguments; the rest filter.
        for (const auto &item : request.query) {
            bool isArgument = false;
            for (const Function *candidate : candidates)
                isArgument = isArgument || candidate->argNames.contains(item.first);
            if (isArgument)
                args.insert(item.first, item.second);
            else
                filters.append(item);
        }
    }
    // An overload fits if it knows every given name and gets all its required ones. Of those that
    // fit, the one with the fewest arguments wins: given just a, f(a) is preferred to f(a, b
    // default 1). On a tie the earlier candidate stays.
    const Function *chosen = nullptr;
    for (const Function *candidate : candidates) {
        bool fits = true;
        for (const QString &key : args.keys())
            fits = fits && candidate->argNames.contains(key);
        // PostgreSQL allows defaults only on trailing input arguments, so the required ones come
        // first: with 3 names and 1 default, the names at 0 and 1 must be given.
        const qsizetype required = candidate->argNames.size() - candidate->argsWithDefaults;
        for (qsizetype i = 0; i < required; ++i)
            fits = fits && args.contains(candidate->argNames[i]);
        if (fits && (!chosen || candidate->argNames.size() < chosen->argNames.size()))
            chosen = candidate;
    }
    if (!chosen) {
        QStringList keys = args.keys();
        throw RestError(404, QStringLiteral("PGRST202"),
            QStringLiteral("Could not find the function %1.%2(%3) in the schema cache")
                .arg(m_cache.schema(), name, keys.join(QStringLiteral(", "))),
            QStringLiteral("Searched for the function %1.%2 with parameters %3, but no matches were found "
                           "in the schema cache.")
                .arg(m_cache.schema(), name, keys.join(QStringLiteral(", "))));
    }

    const ReadQuery query = parser::parseRead(filters);
    SqlBuilder builder(*schema);
    const QString sql = builder.call(*chosen, args, query);
    if (chosen->returnsRows)
        co_return co_await run(caller, sql.toUtf8(), builder.params(), negotiated, 200, true);

    // A scalar or void result has no leading row count, which run would expect, so it is executed
    // directly and a request for a single object has no effect on it.
    const db::PgResult result
        = co_await db::Transaction::runAlone(m_context.pool, caller, sql.toUtf8(), builder.params());
    if (chosen->returnsVoid)
        co_return HttpResponse::empty(204);
    // No row and SQL NULL both become the JSON literal null, since an empty body would not be
    // valid JSON.
    const QByteArray value = result.rows() > 0 && !result.isNull(0, 0) ? result.value(0, 0) : QByteArray("null");
    co_return HttpResponse::json(200, value);
}

QCoro::Task<HttpResponse> RestHandler::run(const Caller &caller, QByteArray sql, QList<db::PgParam> params,
    const Negotiated &negotiated, int status, bool withBody)
{
    db::PgResult result;
    if (negotiated.single) {
        // Whether to commit depends on the row count: a write that does not
        // come to exactly one row is undone.
        db::Transaction tx = co_await db::Transaction::begin(m_context.pool, caller);
        // The count is checked inside the open transaction, for reads as well as writes. An update
        // that matches 3 rows is rolled back and answered with 406, leaving none of them changed.
        result = co_await tx.exec(std::move(sql), params);
        if (rowCount(result) != 1) {
            co_await tx.rollback();
            throw RestError(406, QStringLiteral("PGRST116"),
                QStringLiteral("Cannot coerce the result to a single JSON object"),
                QStringLiteral("The result contains %1 rows").arg(rowCount(result)));
        }
        // Committed before the answer is built, so an error at commit reaches the client instead
        // of a success.
        co_await tx.commit();
    } else {
        result = co_await db::Transaction::runAlone(m_context.pool, caller, std::move(sql), params);
    }
    const int count = rowCount(result);

    // The built statement still returns its count when no body is wanted, so the single-row check
    // above applies here too. An insert keeps its 201; everything else becomes 204.
    if (!withBody)
        co_return HttpResponse::empty(status == 201 ? 201 : 204);
    HttpResponse response;
    if (negotiated.single) {
        // Column 2 holds the one row as an object and column 1 all rows as an array. Column 2 may
        // be used because the count is known to be 1 here.
        response = HttpResponse::json(status, result.value(0, 2));
        response.setHeader("Content-Type", objectMediaType + "; charset=utf-8");
    } else {
        response = HttpResponse::json(status, result.value(0, 1));
    }
    response.setHeader("Content-Range", count > 0 ? "0-" + QByteArray::number(count - 1) + "/*" : QByteArray("*/0"));
    co_return response;
}

} // namespace quenli::gateway::rest
