/*
 * Signs users in and out and reads or changes their account and profile row through the Supabase
 * client. signIn chooses between the e-mail path, which goes straight to the authentication
 * client, and the user-name path, which asks the "login" function for a session and adopts its
 * refresh token. Profile methods work on the "users" table. The class keeps no state besides the
 * client reference, so the signed-in user is asked for anew each time.
 */
#include "services/auth_service.h"

#include "core/errors.h"
#include "services/backend_names.h"
#include "services/json_body.h"
#include "supabase/functions_client.h"
#include "supabase/supabase_client.h"

#include <QJsonObject>

namespace quenli::services {

namespace {

QJsonObject loginBody(const QString &identifier, const QString &password)
{
    QJsonObject body = jsonField(QLatin1String("identifier"), identifier);
    body.insert(QLatin1String("password"), password);
    return body;
}

} // namespace

std::optional<supabase::AuthUser> AuthService::currentAuthUser() const
{
    return m_client.auth().user();
}

QCoro::Task<std::optional<models::User>> AuthService::fetchProfile()
{
    // The row is found by its auth_id column, which holds the authentication user's id; the
    // updates further down go by the row's own id instead. When signed out, no request is made.
    const std::optional<supabase::AuthUser> authUser = currentAuthUser();
    if (!authUser)
        co_return std::nullopt;
    const std::optional<QJsonObject> row
        = co_await m_client.from(kUsers).select().eq(QString(QLatin1String("auth_id")), authUser->id()).maybeSingle();
    if (!row)
        co_return std::nullopt;
    co_return models::User::fromJson(*row, m_client.clock().now());
}

QCoro::Task<> AuthService::signIn(QString identifier, QString password)
{
    if (identifier.contains(u'@')) {
        co_await m_client.auth().signInWithPassword(identifier, password);
        co_return;
    }
    co_await signInWithUsername(identifier, password);
}

// Strict on purpose of the one caller: a reply with an "error" key, whatever its value, or without
// a session object gives none. Both tokens must be strings, although only the refresh token is
// returned.
std::optional<QString> refreshTokenOfLoginReply(const QJsonValue &reply)
{
    if (!reply.isObject())
        return std::nullopt;
    const QJsonObject body = reply.toObject();
    if (body.contains(QLatin1String("error")))
        return std::nullopt;
    const QJsonValue session = body.value(QLatin1String("session"));
    if (!session.isObject())
        return std::nullopt;
    const QJsonValue access = session.toObject().value(QLatin1String("access_token"));
    const QJsonValue refresh = session.toObject().value(QLatin1String("refresh_token"));
    if (!access.isString() || !refresh.isString())
        return std::nullopt;
    return refresh.toString();
}

QCoro::Task<> AuthService::signInWithUsername(QString username, QString password)
{
    // Named locals and a synchronous catch body: temporaries inside a co_await that throws are
    // destroyed twice by this compiler.
    const QString function = QStringLiteral("login");
    const QJsonObject body = loginBody(username, password);
    QCoro::Task<supabase::FunctionResponse> call = m_client.functions().invoke(function, body);
    std::optional<QString> refreshToken;
    bool refused = false;
    try {
        const supabase::FunctionResponse reply = co_await std::move(call);
        // An unacceptable body gives none here and so ends in the same message as a refused call.
        refreshToken = refreshTokenOfLoginReply(reply.json());
    } catch (const core::FunctionError &) {
        // A failure status tells nothing the user may learn; network failures pass through.
        refused = true;
    }
    if (refused || !refreshToken)
        throw core::PlainError(kIncorrectCredentials);
    const QString token = *refreshToken;
    // The session is set up from the refresh token alone; the access token in the reply is not
    // used.
    co_await m_client.auth().setSession(token);
}

QCoro::Task<supabase::SignUpResult> AuthService::signUp(QString email, QString password, QString username)
{
    co_return co_await m_client.auth().signUp(email, password, jsonField(QLatin1String("username"), username));
}

QCoro::Task<> AuthService::signOut()
{
    co_await m_client.auth().signOut();
}

QCoro::Task<> AuthService::deleteAccount()
{
    co_await m_client.rpc(QString(QLatin1String("delete_own_account")));
}

QCoro::Task<> AuthService::updatePassword(QString password)
{
    co_await m_client.auth().updateUser(jsonField(QLatin1String("password"), password));
}

// Checks the current password first and updates only after that has succeeded, so every failure of
// the check leaves the old password in place.
QCoro::Task<> AuthService::changePassword(QString current, QString next)
{
    // Named locals and a synchronous catch body, as in signInWithUsername.
    QCoro::Task<> check = m_client.auth().verifyPassword(current);
    bool wrong = false;
    try {
        co_await std::move(check);
    } catch (const core::AuthError &error) {
        // Only these two codes mean a wrong password. Other authentication errors go on unchanged,
        // so that they are not shown to the user as a mistyped password.
        if (error.code() != u"invalid_credentials" && error.code() != u"invalid_grant")
            throw;
        wrong = true;
    }
    if (wrong)
        throw core::PlainError(kIncorrectPassword);
    co_await updatePassword(next);
}

QCoro::Task<> AuthService::updateDisplayName(QString userId, QString name)
{
    co_await m_client.from(kUsers).update(jsonField(QLatin1String("display_name"), name)).eq(kId, userId).execute();
}

QCoro::Task<> AuthService::updateHeadline(QString userId, std::optional<QString> headline)
{
    // An explicit null clears the column; leaving the key out would leave the old headline
    // standing.
    const QJsonValue value = headline ? QJsonValue(*headline) : QJsonValue(QJsonValue::Null);
    co_await m_client.from(kUsers).update(jsonField(QLatin1String("headline"), value)).eq(kId, userId).execute();
}

} // namespace quenli::services
