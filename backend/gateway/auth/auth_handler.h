#pragma once

#include "gateway/auth/sessions.h"
#include "gateway/context.h"
#include "gateway/router.h"

namespace quenli::gateway::auth {

/// /auth/v1: sign-up, the password and refresh-token grants, the current
/// user (read and change) and sign-out.
class AuthHandler : public Handler {
public:
    AuthHandler(const Context &context, SignInThrottle &throttle)
        : m_context(context)
        , m_sessions(context, &throttle)
    {
    }

    [[nodiscard]] QCoro::Task<http::HttpResponse> handle(http::HttpRequest request) override;
    /// Every route needs the project's key: checked before the body is read.
    [[nodiscard]] QCoro::Task<http::HttpResponse> admit(http::HttpRequest head) override;

    const Sessions &sessions() const { return m_sessions; }

private:
    [[nodiscard]] QCoro::Task<http::HttpResponse> signUp(const http::HttpRequest &request, QJsonObject body);
    [[nodiscard]] QCoro::Task<http::HttpResponse> token(const http::HttpRequest &request, QJsonObject body);
    [[nodiscard]] QCoro::Task<http::HttpResponse> getUser(const http::HttpRequest &request, Caller caller);
    [[nodiscard]] QCoro::Task<http::HttpResponse> updateUser(
        const http::HttpRequest &request, Caller caller, QJsonObject body);
    [[nodiscard]] QCoro::Task<http::HttpResponse> logout(const http::HttpRequest &request, Caller caller);

    const Context &m_context;
    Sessions m_sessions;
};

} // namespace quenli::gateway::auth
