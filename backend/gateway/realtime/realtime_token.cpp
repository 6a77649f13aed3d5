/*
 * Turns a raw token into a TokenCheck. RequestAuth does the verifying, and the code here words
 * each failure for the client and then insists on the claims `role` and `exp`. A failed check
 * carries a message and default values; ok, caller and expiresAt are filled in together on
 * success.
 */
#include "gateway/realtime/realtime_token.h"

#include <QJsonDocument>

namespace quenli::gateway::realtime {

namespace {

// The "exp" of a token whose signature was already found good.
qint64 expiryOf(QByteArrayView token)
{
    // A JWT is header.payload.signature in unpadded base64url, so the claims sit in the middle
    // part. Without exactly three parts, or without a numeric exp, the result is 0.
    const QList<QByteArray> parts = token.toByteArray().split('.');
    if (parts.size() != 3)
        return 0;
    const QByteArray json
        = QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return static_cast<qint64>(QJsonDocument::fromJson(json).object().value(u"exp").toDouble());
}

TokenCheck failed(const QString &message)
{
    TokenCheck check;
    check.message = message;
    return check;
}

} // namespace

TokenCheck checkToken(const RequestAuth &auth, QByteArrayView token)
{
    if (token.isEmpty())
        return failed(QStringLiteral("API key is missing"));
    const AuthResult result = auth.authenticateToken(token);
    const qint64 now = auth.clock().now().microseconds() / 1'000'000;
    switch (result.failure) {
    case AuthFailure::None:
        break;
    case AuthFailure::ExpiredToken:
        // With exp at 1000000 and the clock at 1000060 this reports 60 seconds.
        return failed(QStringLiteral("Token has expired %1 seconds ago").arg(now - expiryOf(token)));
    case AuthFailure::InvalidToken:
        return failed(QStringLiteral("Failed to validate JWT signature"));
    case AuthFailure::RoleNotAllowed:
        return failed(QStringLiteral("The token's role may not use this service"));
    case AuthFailure::MissingApiKey:
    case AuthFailure::InvalidApiKey:
    case AuthFailure::MalformedToken:
        return failed(QStringLiteral("The token provided is not a valid JWT"));
    }
    const QJsonObject &claims = result.caller.claims;
    if (!claims.value(u"role").isString() || !claims.value(u"exp").isDouble())
        return failed(QStringLiteral("Fields `role` and `exp` are required in JWT"));
    TokenCheck check;
    check.ok = true;
    check.caller = result.caller;
    check.expiresAt = static_cast<qint64>(claims.value(u"exp").toDouble());
    return check;
}

} // namespace quenli::gateway::realtime
