/*
 * Collects a table query in members and turns it into one HTTP request when it is executed. The
 * chained calls only record the verb, body, filters and modifiers; toRequest() puts them together,
 * and the result methods hand the request to run(), which sends it and throws on a non-2xx status.
 * The run helpers then parse the body and enforce the number of rows. They take the client pointer
 * and the request by value, so a running task does not depend on the query object.
 */
#include "supabase/postgrest_query.h"

#include "core/errors.h"
#include "supabase/query_encoding.h"
#include "supabase/supabase_client.h"

#include <QJsonDocument>
#include <QSet>

namespace quenli::supabase {
namespace {

const QByteArray kObjectMedia = QByteArrayLiteral("application/vnd.pgrst.object+json");

// The select list travels without white space outside double quotes.
QString compactColumns(const QString &columns)
{
    QString compact;
    // Flips at each double quote, so spaces in quoted names survive: id, "full name" becomes
    // id,"full name".
    bool quoted = false;
    for (const QChar c : columns) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        if (!quoted && c.isSpace())
            continue;
        compact += c;
    }
    return compact;
}

QJsonValue parseBody(const QByteArray &body)
{
    // A write that returns no rows answers with an empty body, which counts as null here and not
    // as a parse error.
    if (body.trimmed().isEmpty())
        return QJsonValue::Null;
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        // A bare scalar (a procedure's result) is not a document for Qt.
        const QJsonDocument wrapped = QJsonDocument::fromJson("[" + body + "]", &error);
        if (error.error != QJsonParseError::NoError)
            throw core::PostgrestError(QString::fromUtf8(body.left(500)), {}, QStringLiteral("unparsable reply"));
        return wrapped.array().first();
    }
    if (document.isArray())
        return document.array();
    return document.object();
}

// Builds the same code and status that the server uses for a failed single-object request, so
// callers handle both alike.
core::PostgrestError notSingle(qsizetype rows)
{
    return core::PostgrestError(QStringLiteral("JSON object requested, multiple (or no) rows returned"),
        QStringLiteral("PGRST116"), QStringLiteral("The result contains %1 rows").arg(rows), {}, 406);
}

// Brings a reply to a list of rows: an array as it is, an object as one row, and null or a scalar
// as no rows.
QJsonArray rowsOf(const QJsonValue &value)
{
    if (value.isArray())
        return value.toArray();
    if (value.isObject())
        return QJsonArray { value };
    return {};
}

QCoro::Task<HttpResponse> run(QPointer<SupabaseClient> client, HttpRequest request)
{
    // The client may have been destroyed since the query was built; the pointer is then null and
    // nothing is sent.
    if (!client)
        throw core::PlainError(QStringLiteral("The backend client is gone"));
    HttpResponse response = co_await client->sendAuthorized(std::move(request));
    if (!response.ok())
        throw postgrestErrorFrom(response);
    co_return response;
}

QCoro::Task<QJsonArray> runRows(QPointer<SupabaseClient> client, HttpRequest request)
{
    const HttpResponse response = co_await run(client, std::move(request));
    co_return rowsOf(parseBody(response.body));
}

QCoro::Task<QJsonObject> runSingle(QPointer<SupabaseClient> client, HttpRequest request)
{
    const HttpResponse response = co_await run(client, std::move(request));
    const QJsonValue value = parseBody(response.body);
    // The usual case, since single() asks the server for an object. A list is accepted too if it
    // holds exactly one row.
    if (value.isObject())
        co_return value.toObject();
    const QJsonArray rows = rowsOf(value);
    if (rows.size() != 1)
        throw notSingle(rows.size());
    co_return rows.first().toObject();
}

QCoro::Task<std::optional<QJsonObject>> runMaybeSingle(QPointer<SupabaseClient> client, HttpRequest request)
{
    const QJsonArray rows = co_await runRows(client, std::move(request));
    if (rows.isEmpty())
        co_return std::nullopt;
    // The count is checked after the server has answered, so a write that touched several rows has
    // already been carried out when this throws.
    if (rows.size() > 1)
        throw notSingle(rows.size());
    co_return rows.first().toObject();
}

QString textOrEmpty(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}

} // namespace

core::PostgrestError postgrestErrorFrom(const HttpResponse &response)
{
    // The parse error is not looked at: a body that is not JSON, such as a proxy's HTML page,
    // gives an empty object and falls through to the raw text below.
    const QJsonObject body = QJsonDocument::fromJson(response.body).object();
    QString message = textOrEmpty(body.value(QLatin1String("message")));
    // Falls back to the first 500 bytes of the body, or to a text such as "HTTP 502" when there is
    // none.
    if (message.isEmpty())
        message = response.body.isEmpty() ? QStringLiteral("HTTP %1").arg(response.status)
                                          : QString::fromUtf8(response.body.left(500));
    return core::PostgrestError(message, textOrEmpty(body.value(QLatin1String("code"))),
        textOrEmpty(body.value(QLatin1String("details"))), textOrEmpty(body.value(QLatin1String("hint"))),
        response.status);
}

PostgrestQuery::PostgrestQuery(SupabaseClient *client, QString table)
    : m_client(client)
    , m_table(std::move(table))
{
}

PostgrestQuery &PostgrestQuery::select(const QString &columns)
{
    // Leaves the verb alone, so after a write this only names the columns to return.
    m_select = compactColumns(columns);
    return *this;
}

PostgrestQuery &PostgrestQuery::insert(const QJsonObject &row)
{
    m_verb = Verb::Insert;
    m_body = QJsonDocument(row).toJson(QJsonDocument::Compact);
    // Drops the names left by an earlier bulk insert, which would otherwise still be sent as the
    // columns parameter.
    m_columns.clear();
    return *this;
}

PostgrestQuery &PostgrestQuery::insert(const QJsonArray &rows)
{
    m_verb = Verb::Insert;
    m_body = QJsonDocument(rows).toJson(QJsonDocument::Compact);
    // Name every key of every row so rows with fewer keys still insert.
    m_columns.clear();
    // Builds the union in the order keys are first met: rows {a} and {a, b} give a, b.
    for (const QJsonValue &row : rows) {
        for (const QString &key : row.toObject().keys()) {
            if (!m_columns.contains(key))
                m_columns.append(key);
        }
    }
    return *this;
}

PostgrestQuery &PostgrestQuery::upsert(const QJsonObject &row, const UpsertOptions &options)
{
    // Must come first, because insert() sets the verb to Insert, which the next line replaces. It
    // also fills the body and the column names.
    insert(row);
    m_verb = Verb::Upsert;
    m_upsert = options;
    return *this;
}

PostgrestQuery &PostgrestQuery::upsert(const QJsonArray &rows, const UpsertOptions &options)
{
    insert(rows);
    m_verb = Verb::Upsert;
    m_upsert = options;
    return *this;
}

PostgrestQuery &PostgrestQuery::update(const QJsonObject &values)
{
    m_verb = Verb::Update;
    // Only the filters narrow the rows to change, and their order relative to this call does not
    // matter. Column names kept from an insert are ignored for this verb.
    m_body = QJsonDocument(values).toJson(QJsonDocument::Compact);
    return *this;
}

PostgrestQuery &PostgrestQuery::remove()
{
    m_verb = Verb::Delete;
    // Clears the body of an earlier write in the same chain, as toRequest() sends m_body whatever
    // the verb.
    m_body.clear();
    return *this;
}

PostgrestQuery &PostgrestQuery::filter(const Condition &condition)
{
    // Conditions add up: a second one on the same column becomes another parameter and does not
    // replace the first.
    m_filters.append(condition.toParameter());
    return *this;
}

PostgrestQuery &PostgrestQuery::in(const QString &column, const QStringList &values)
{
    QList<FilterValue> list;
    list.reserve(values.size());
    for (const QString &value : values)
        list.append(FilterValue(value));
    return in(column, list);
}

PostgrestQuery &PostgrestQuery::order(const QString &column, Order order, Nulls nulls)
{
    // Repeated calls add sort keys by falling priority. Ordering by a, then by b ascending, sends
    // a.desc.nullslast,b.asc.nullslast.
    m_order.append(column + (order == Order::Descending ? QStringLiteral(".desc") : QStringLiteral(".asc"))
        + (nulls == Nulls::Last ? QStringLiteral(".nullslast") : QStringLiteral(".nullsfirst")));
    return *this;
}

PostgrestQuery &PostgrestQuery::limit(int count)
{
    m_limit = count;
    return *this;
}

HttpRequest PostgrestQuery::toRequest(bool object, bool rows) const
{
    const bool read = m_verb == Verb::Read;
    // A write whose caller needs rows gets "*" when select() was not called. A plain execute() of
    // a write keeps this unset, so no rows are asked for. For reads it may stay unset too, and the
    // default is added below.
    const std::optional<QString> select
        = !m_select && rows && !read ? std::optional<QString>(QStringLiteral("*")) : m_select;
    QList<QPair<QString, QString>> parameters;
    if (select)
        parameters.append({ QStringLiteral("select"), *select });
    else if (read)
        parameters.append({ QStringLiteral("select"), QStringLiteral("*") });
    parameters.append(m_filters);
    if (!m_order.isEmpty())
        parameters.append({ QStringLiteral("order"), m_order.join(QLatin1Char(',')) });
    if (m_limit)
        parameters.append({ QStringLiteral("limit"), QString::number(*m_limit) });
    if (m_verb == Verb::Upsert && !m_upsert.onConflict.isEmpty())
        parameters.append({ QStringLiteral("on_conflict"), m_upsert.onConflict.join(QLatin1Char(',')) });
    if ((m_verb == Verb::Insert || m_verb == Verb::Upsert) && !m_columns.isEmpty()) {
        QStringList quoted;
        // Names are quoted one by one before joining, so that a comma inside a name is not taken
        // for a separator.
        for (const QString &column : m_columns)
            quoted.append(quoteFilterValue(column));
        parameters.append({ QStringLiteral("columns"), quoted.join(QLatin1Char(',')) });
    }

    HttpRequest request;
    // A query whose client is gone still builds a request, with no host and the default schema;
    // run() refuses it before sending.
    QUrl url = m_client ? m_client->restUrl() : QUrl();
    url.setPath(url.path() + QLatin1Char('/') + detail::encodeObjectPath(m_table));
    request.url = detail::withQuery(url, parameters);
    const QByteArray schema = m_client ? m_client->options().schema.toUtf8() : QByteArrayLiteral("public");

    QStringList prefer;
    switch (m_verb) {
    case Verb::Read:
        request.method = "GET";
        break;
    case Verb::Insert:
        request.method = "POST";
        break;
    case Verb::Upsert:
        request.method = "POST";
        // This preference is what makes the POST an upsert; without it a conflicting row would be
        // an error as in a plain insert.
        prefer.append(m_upsert.ignoreDuplicates ? QStringLiteral("resolution=ignore-duplicates")
                                                : QStringLiteral("resolution=merge-duplicates"));
        break;
    case Verb::Update:
        request.method = "PATCH";
        break;
    case Verb::Delete:
        request.method = "DELETE";
        break;
    }
    // The schema travels in a different header for reads and writes: Accept-Profile for GET,
    // Content-Profile for the rest.
    if (read) {
        request.headers.set("Accept-Profile", schema);
    } else {
        request.headers.set("Content-Profile", schema);
        request.headers.set("Content-Type", "application/json");
        // Set only when columns were chosen or defaulted above; without it the server sends no
        // rows back.
        if (select)
            prefer.append(QStringLiteral("return=representation"));
    }
    if (!prefer.isEmpty())
        request.headers.set("Prefer", prefer.join(QStringLiteral(", ")).toUtf8());
    // With the object type the server itself fails unless exactly one row results, which lets it
    // undo a write.
    request.headers.set("Accept", object ? kObjectMedia : QByteArrayLiteral("application/json"));
    request.body = m_body;
    return request;
}

QCoro::Task<QJsonArray> PostgrestQuery::execute() const
{
    return runRows(m_client, toRequest());
}

QCoro::Task<QJsonObject> PostgrestQuery::single() const
{
    return runSingle(m_client, toRequest(true, true));
}

QCoro::Task<std::optional<QJsonObject>> PostgrestQuery::maybeSingle() const
{
    // Asks for a plain list, because with the object type an empty result would be an error
    // instead of no value.
    return runMaybeSingle(m_client, toRequest(false, true));
}

} // namespace quenli::supabase
