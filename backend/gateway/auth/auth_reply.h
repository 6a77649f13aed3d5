#pragma once

#include "gateway/auth/auth_error.h"
#include "gateway/http/http_message.h"

#include <QJsonObject>

namespace quenli::gateway::auth {

/// Answers of the auth service, with the error form the request asked for.
class AuthReply {
public:
    explicit AuthReply(const http::HttpRequest &request);

    http::HttpResponse ok(const QJsonObject &body) const;
    http::HttpResponse error(const AuthFailure &failure) const;
    http::HttpResponse error(int status, const char *code, const char *message) const;

private:
    bool m_versioned;
};

} // namespace quenli::gateway::auth
