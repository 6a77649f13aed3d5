/*
 * Turns a request's credentials into a Caller or an AuthFailure with a message. The API key comes
 * first and must equal one of the two project keys; only then is a token picked, the bearer if
 * there is one and otherwise the API key itself. That token is checked through the VerifiedTokens
 * passed in or directly by authenticateToken, which verifies it against the secret and the clock
 * before looking at its role.
 */
#include "gateway/request_auth.h"

#include "gateway/jwt.h"
#include "gateway/verified_tokens.h"

#include <QJsonDocument>

namespace quenli::gateway {

namespace {

// Gathers the differing bits of each byte pair in `diff` rather than stopping at the first
// mismatch, so for equal sizes the loop runs equally long wherever the keys part.
bool constantTimeEquals(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
    return diff == 0;
}

AuthResult failure(AuthFailure kind, const QString &message)
{
    AuthResult result;
    result.failure = kind;
    result.message = message;
    return result;
}

} // namespace

RequestAuth::RequestAuth(QByteArray jwtSecret, QString anonKey, QString serviceKey, const core::Clock &clock)
    : m_secret(std::move(jwtSecret))
    , m_anonKey(anonKey.toUtf8())
    , m_serviceKey(serviceKey.toUtf8())
    , m_clock(clock)
{
}

bool RequestAuth::isProjectKey(QByteArrayView key) const
{
    // Both compared in full so timing does not tell which one was close.
    const bool anon = constantTimeEquals(key, m_anonKey);
    // Kept in its own local: `||` over the two calls would skip this one whenever the first
    // matched.
    const bool service = constantTimeEquals(key, m_serviceKey);
    return anon || service;
}

AuthResult RequestAuth::authenticate(const http::HttpRequest &request, VerifiedTokens *tokens) const
{
    QByteArray apiKey = request.header("apikey");
    if (apiKey.isEmpty())
        apiKey = request.queryValue(u"apikey").toUtf8();
    if (apiKey.isEmpty())
        return failure(AuthFailure::MissingApiKey, QStringLiteral("No API key found in request"));
    if (!isProjectKey(apiKey))
        return failure(AuthFailure::InvalidApiKey, QStringLiteral("Invalid authentication credentials"));

    const QByteArray authorization = request.header("authorization");
    // A size above 7 keeps first(7) and sliced(7) in range. Any other scheme, such as Basic, falls
    // back to the API key.
    const bool bearer = authorization.size() > 7 && authorization.first(7).compare("bearer ", Qt::CaseInsensitive) == 0;
    // Only a view into one of the two local arrays, so it must not be kept beyond this call.
    const QByteArrayView token = bearer ? QByteArrayView(authorization).sliced(7).trimmed() : QByteArrayView(apiKey);
    return tokens ? tokens->verify(token) : authenticateToken(token);
}

AuthResult RequestAuth::authenticateToken(QByteArrayView token) const
{
    const qint64 now = m_clock.now().milliseconds() / 1000;
    const jwt::Verified verified = jwt::verify(token, m_secret, now);
    switch (verified.failure) {
    case jwt::Failure::None:
        break;
    case jwt::Failure::Malformed:
        return failure(AuthFailure::MalformedToken, verified.message);
    case jwt::Failure::BadSignature:
        return failure(AuthFailure::InvalidToken, verified.message);
    case jwt::Failure::Expired:
        return failure(AuthFailure::ExpiredToken, verified.message);
    }
    AuthResult result;
    result.caller.claims = verified.claims;
    result.caller.claimsText = QJsonDocument(verified.claims).toJson(QJsonDocument::Compact);
    result.caller.token = token.toByteArray();
    // A missing role claim, or one that is not a string, counts as anon; a token signed for
    // `postgres` is refused below.
    const QString role = verified.claims.value(QStringLiteral("role")).toString(QStringLiteral("anon"));
    if (role != u"anon" && role != u"authenticated" && role != u"service_role")
        return failure(AuthFailure::RoleNotAllowed, QStringLiteral("JWT role is not allowed"));
    result.caller.role = role;
    return result;
}

std::optional<http::HttpResponse> RequestAuth::apiKeyError(const AuthResult &result)
{
    if (result.failure != AuthFailure::MissingApiKey && result.failure != AuthFailure::InvalidApiKey)
        return std::nullopt;
    return http::HttpResponse::json(401, QJsonDocument(QJsonObject { { QStringLiteral("message"), result.message } }));
}

} // namespace quenli::gateway
