#pragma once

#include "core/clock.h"
#include "gateway/http/http_message.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace quenli::gateway {

class VerifiedTokens;

/// Who sent a request: the database role it runs as and the claims
/// `auth.uid()` and the policies read.
struct Caller {
    QString role = QStringLiteral("anon"); // anon, authenticated or service_role
    QJsonObject claims;
    QByteArray token; // the verified bearer token (never log it)
    // The claims as the database is handed them, serialised once per verified
    // token rather than per request; empty: serialised when used.
    QByteArray claimsText;

    QString userId() const { return claims.value(QStringLiteral("sub")).toString(); }
    bool isAnon() const { return role == u"anon"; }
    bool isServiceRole() const { return role == u"service_role"; }
};

enum class AuthFailure {
    None,
    MissingApiKey, // no "apikey" header or query parameter
    InvalidApiKey, // not one of the project's keys
    MalformedToken, // the bearer is not a JWT
    InvalidToken, // bad signature or algorithm
    ExpiredToken,
    RoleNotAllowed, // signed, but for a role requests may not take
};

struct AuthResult {
    AuthFailure failure = AuthFailure::None;
    QString message; // safe to show
    Caller caller;
    bool ok() const { return failure == AuthFailure::None; }
};

/// Resolves the "apikey" and "Authorization: Bearer" headers into a Caller.
/// Without a bearer the API key's own role applies.
class RequestAuth {
public:
    RequestAuth(QByteArray jwtSecret, QString anonKey, QString serviceKey, const core::Clock &clock);

    /// Checks the token through `tokens` when given.
    AuthResult authenticate(const http::HttpRequest &request, VerifiedTokens *tokens = nullptr) const;

    /// Checks one token alone (a bearer, or a WebSocket's access token).
    AuthResult authenticateToken(QByteArrayView token) const;

    /// The API gateway's own answer (401 {"message"}) for a missing or unknown
    /// API key; nothing for other outcomes, which each service words itself.
    static std::optional<http::HttpResponse> apiKeyError(const AuthResult &result);

    const QByteArray &jwtSecret() const { return m_secret; }
    const core::Clock &clock() const { return m_clock; }

private:
    bool isProjectKey(QByteArrayView key) const;

    QByteArray m_secret;
    QByteArray m_anonKey;
    QByteArray m_serviceKey;
    const core::Clock &m_clock;
};

} // namespace quenli::gateway
