/*
 * Builds the JSON replies of the auth service: the constructor reads the request's API version
 * header once, and each error reply then takes both its body form and its extra header from that
 * one choice.
 */
#include "gateway/auth/auth_reply.h"

#include <QJsonDocument>

namespace quenli::gateway::auth {

AuthReply::AuthReply(const http::HttpRequest &request)
    : m_versioned(wantsVersionedErrors(request.header("x-supabase-api-version")))
{
}

http::HttpResponse AuthReply::ok(const QJsonObject &body) const
{
    return http::HttpResponse::json(200, QJsonDocument(body));
}

http::HttpResponse AuthReply::error(const AuthFailure &failure) const
{
    http::HttpResponse response
        = http::HttpResponse::json(failure.status, QJsonDocument(authErrorBody(failure, m_versioned)));
    // One of the two headers is set, not both: the version beside a versioned body, otherwise the
    // error code.
    if (m_versioned)
        response.setHeader("x-supabase-api-version", kErrorApiVersion);
    else
        response.setHeader("x-sb-error-code", failure.code.toLatin1());
    return response;
}

http::HttpResponse AuthReply::error(int status, const char *code, const char *message) const
{
    return error(AuthFailure { status, QString::fromLatin1(code), QString::fromUtf8(message) });
}

} // namespace quenli::gateway::auth
