/*
 * Turns a user row into the JSON that clients see and into the claims of an access token. The
 * output of userJson is the input of the other two functions: accessTokenClaims copies fields from
 * it by their public names, such as app_metadata rather than raw_app_meta_data, and sessionJson
 * embeds it whole. Nothing here reads the database or the clock; the caller passes the row and the
 * time.
 */
#include "gateway/auth/session_json.h"

#include <QJsonArray>

namespace quenli::gateway::auth {
namespace {

qint64 unixSeconds(core::UtcTime time)
{
    // Integer division drops the fraction: 1'700'000'000'999'999 microseconds give 1'700'000'000.
    return time.microseconds() / 1'000'000;
}

QJsonValue orNull(const QJsonValue &value)
{
    // A key missing from the row reads as Undefined, and storing Undefined in a QJsonObject leaves
    // the key out. Null keeps the field present in the reply.
    return value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
}

} // namespace

QJsonObject userJson(const QJsonObject &row)
{
    // The conversion to null also matters for email_verified below: isNull() is false for
    // Undefined, so a row without this column would otherwise count as verified.
    const QJsonValue confirmed = orNull(row.value(u"email_confirmed_at"));
    const QJsonObject identityData { { QStringLiteral("email"), row.value(u"email") },
        { QStringLiteral("sub"), row.value(u"id") }, { QStringLiteral("email_verified"), !confirmed.isNull() } };
    // The one identity is derived from the user row itself, so its three ids and the sub inside
    // identity_data are all the user's id.
    const QJsonObject identity {
        { QStringLiteral("identity_id"), row.value(u"id") },
        { QStringLiteral("id"), row.value(u"id") },
        { QStringLiteral("user_id"), row.value(u"id") },
        { QStringLiteral("identity_data"), identityData },
        { QStringLiteral("provider"), QStringLiteral("email") },
        { QStringLiteral("last_sign_in_at"), orNull(row.value(u"last_sign_in_at")) },
        { QStringLiteral("created_at"), row.value(u"created_at") },
        { QStringLiteral("updated_at"), row.value(u"updated_at") },
        { QStringLiteral("email"), row.value(u"email") },
    };
    // toObject() turns null metadata into an empty object, so clients always find an object in
    // both metadata fields.
    return {
        { QStringLiteral("id"), row.value(u"id") },
        { QStringLiteral("aud"), row.value(u"aud") },
        { QStringLiteral("role"), row.value(u"role") },
        { QStringLiteral("email"), row.value(u"email") },
        { QStringLiteral("phone"), QString() },
        { QStringLiteral("email_confirmed_at"), confirmed },
        { QStringLiteral("phone_confirmed_at"), QJsonValue::Null },
        { QStringLiteral("confirmed_at"), confirmed },
        { QStringLiteral("confirmation_sent_at"), QJsonValue::Null },
        { QStringLiteral("recovery_sent_at"), QJsonValue::Null },
        { QStringLiteral("last_sign_in_at"), orNull(row.value(u"last_sign_in_at")) },
        { QStringLiteral("app_metadata"), row.value(u"raw_app_meta_data").toObject() },
        { QStringLiteral("user_metadata"), row.value(u"raw_user_meta_data").toObject() },
        { QStringLiteral("identities"), QJsonArray { identity } },
        { QStringLiteral("created_at"), row.value(u"created_at") },
        { QStringLiteral("updated_at"), row.value(u"updated_at") },
        { QStringLiteral("is_anonymous"), false },
    };
}

QJsonObject accessTokenClaims(
    const QJsonObject &user, const QString &sessionId, const QString &issuer, core::UtcTime now, int lifetimeSeconds)
{
    // A single reading serves iat, exp and the amr timestamp, so they cannot drift apart: issued
    // at 1'700'000'000 with a lifetime of 3600, the token expires at 1'700'003'600.
    const qint64 issued = unixSeconds(now);
    return {
        { QStringLiteral("iss"), issuer },
        { QStringLiteral("sub"), user.value(u"id") },
        { QStringLiteral("aud"), user.value(u"aud") },
        { QStringLiteral("exp"), issued + lifetimeSeconds },
        { QStringLiteral("iat"), issued },
        { QStringLiteral("email"), user.value(u"email") },
        { QStringLiteral("phone"), QString() },
        { QStringLiteral("app_metadata"), user.value(u"app_metadata") },
        { QStringLiteral("user_metadata"), user.value(u"user_metadata") },
        { QStringLiteral("role"), user.value(u"role") },
        { QStringLiteral("aal"), QStringLiteral("aal1") },
        { QStringLiteral("amr"),
            QJsonArray { QJsonObject {
                { QStringLiteral("method"), QStringLiteral("password") }, { QStringLiteral("timestamp"), issued } } } },
        { QStringLiteral("session_id"), sessionId },
        { QStringLiteral("is_anonymous"), false },
    };
}

QJsonObject sessionJson(const QString &accessToken, const QString &refreshToken, core::UtcTime now, int lifetimeSeconds,
    const QJsonObject &user)
{
    // expires_at matches the exp claim only when the caller passes the same time and lifetime here
    // as to accessTokenClaims.
    return {
        { QStringLiteral("access_token"), accessToken },
        { QStringLiteral("token_type"), QStringLiteral("bearer") },
        { QStringLiteral("expires_in"), lifetimeSeconds },
        { QStringLiteral("expires_at"), unixSeconds(now) + lifetimeSeconds },
        { QStringLiteral("refresh_token"), refreshToken },
        { QStringLiteral("user"), user },
    };
}

} // namespace quenli::gateway::auth
