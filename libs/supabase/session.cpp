/*
 * Builds a Session from a token answer or from stored JSON, and writes it out again under the same
 * keys. Both ways in share readSession, which insists on the two tokens, and then add their own
 * check of lifetime or expiry. AuthUser keeps the account as raw JSON and looks its fields up on
 * each call.
 */
#include "supabase/session.h"

namespace quenli::supabase {

QString AuthUser::id() const
{
    // Empty when the key is missing or its value is not a string.
    return json.value(QLatin1String("id")).toString();
}

QString AuthUser::email() const
{
    return json.value(QLatin1String("email")).toString();
}

QJsonObject AuthUser::userMetadata() const
{
    return json.value(QLatin1String("user_metadata")).toObject();
}

namespace {

// Missing numbers become 0, and the callers decide which of them they accept as 0.
std::optional<Session> readSession(const QJsonObject &json)
{
    Session session;
    session.accessToken = json.value(QLatin1String("access_token")).toString();
    session.refreshToken = json.value(QLatin1String("refresh_token")).toString();
    session.tokenType = json.value(QLatin1String("token_type")).toString(QStringLiteral("bearer"));
    session.expiresIn = json.value(QLatin1String("expires_in")).toInteger();
    session.expiresAt = json.value(QLatin1String("expires_at")).toInteger();
    session.user.json = json.value(QLatin1String("user")).toObject();
    if (session.accessToken.isEmpty() || session.refreshToken.isEmpty())
        return std::nullopt;
    return session;
}

} // namespace

std::optional<Session> Session::fromTokenResponse(const QJsonObject &json, const core::UtcTime &now)
{
    std::optional<Session> session = readSession(json);
    if (!session || session->expiresIn <= 0)
        return std::nullopt;
    // An expiry sent by the service wins over the local clock. Without one, a clock at
    // 1700000000500 ms and a lifetime of 3600 give 1700000000 + 3600 = 1700003600.
    if (session->expiresAt <= 0)
        session->expiresAt = now.milliseconds() / 1000 + session->expiresIn;
    return session;
}

std::optional<Session> Session::fromStored(const QJsonObject &json)
{
    std::optional<Session> session = readSession(json);
    if (!session || session->expiresAt <= 0)
        return std::nullopt;
    return session;
}

// The keys must stay those of readSession, or fromStored would refuse the result. Both tokens are
// in it as plain text.
QJsonObject Session::toJson() const
{
    return QJsonObject {
        { QStringLiteral("access_token"), accessToken },
        { QStringLiteral("refresh_token"), refreshToken },
        { QStringLiteral("token_type"), tokenType },
        { QStringLiteral("expires_in"), expiresIn },
        { QStringLiteral("expires_at"), expiresAt },
        { QStringLiteral("user"), user.json },
    };
}

bool Session::expiresWithin(const core::UtcTime &now, std::chrono::milliseconds margin) const
{
    // Compares in milliseconds. With expiresAt 1000 and a clock at 990000 ms, 10000 ms remain: a
    // margin of 10000 gives false, 10001 gives true. Past the expiry the rest is negative, so a
    // margin of 0 gives true as well.
    return expiresAt * 1000 - now.milliseconds() < margin.count();
}

QString authEventName(AuthEvent event)
{
    switch (event) {
    case AuthEvent::InitialSession:
        return QStringLiteral("INITIAL_SESSION");
    case AuthEvent::SignedIn:
        return QStringLiteral("SIGNED_IN");
    case AuthEvent::TokenRefreshed:
        return QStringLiteral("TOKEN_REFRESHED");
    case AuthEvent::UserUpdated:
        return QStringLiteral("USER_UPDATED");
    case AuthEvent::SignedOut:
        break;
    }
    return QStringLiteral("SIGNED_OUT");
}

} // namespace quenli::supabase
