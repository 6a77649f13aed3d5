/*
 * Sends a call to a named server function through the client and turns the answer into a
 * FunctionResponse or a core::FunctionError. invoke() builds the address and the body, waits for
 * sendAuthorized and looks at the relay header before the status. The response keeps the raw
 * bytes, which are parsed anew at each call of json().
 */
#include "supabase/functions_client.h"

#include "core/errors.h"
#include "supabase/query_encoding.h"
#include "supabase/supabase_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quenli::supabase {

QJsonValue FunctionResponse::json() const
{
    QJsonParseError error {};
    // The brackets let a bare scalar parse: 5 becomes [5] and gives 5. An empty body becomes [],
    // whose empty array then gives null.
    const QJsonDocument document = QJsonDocument::fromJson("[" + body + "]", &error);
    if (error.error != QJsonParseError::NoError || document.array().isEmpty())
        return QJsonValue::Null;
    return document.array().first();
}

QCoro::Task<FunctionResponse> FunctionsClient::invoke(QString name, QJsonValue body, InvokeOptions options)
{
    HttpRequest request;
    request.method = options.method;
    QUrl url = m_client.functionsUrl();
    url.setPath(url.path() + QLatin1Char('/') + detail::encodeObjectPath(name), QUrl::StrictMode);
    request.url = url;
    request.headers = options.headers;
    if (!body.isUndefined()) {
        request.headers.setDefault("Content-Type", "application/json");
        // A scalar goes through a one-element array whose brackets are cut off again: true becomes
        // [true], then true. A null body is sent as null, unlike an undefined one.
        request.body = body.isObject() ? QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact)
            : body.isArray()           ? QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact)
                             : QJsonDocument(QJsonArray { body }).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    }
    const HttpResponse response = co_await m_client.sendAuthorized(std::move(request));
    // The relay's own failures are not the function's answer, whatever the status.
    if (response.headers.value("x-relay-error") == "true")
        throw core::FunctionError(
            response.status, response.body, QStringLiteral("Relay Error invoking the Edge Function"));
    if (!response.ok())
        throw core::FunctionError(
            response.status, response.body, QStringLiteral("Edge Function returned a non-2xx status code"));
    co_return FunctionResponse { response.status, response.headers, response.body };
}

} // namespace quenli::supabase
