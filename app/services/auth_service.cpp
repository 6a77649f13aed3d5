#include "services/auth_service.h"

#include "core/errors.h"
#include "supabase/functions_client.h"
#include "supabase/supabase_client.h"

#include <QJsonObject>

namespace quenli::services {

using namespace Qt::StringLiterals;

std::optional<supabase::AuthUser> AuthService::currentAuthUser() const
{
    return m_client.auth().user();
}

QCoro::Task<std::optional<models::User>> AuthService::fetchProfile()
{
    const std::optional<supabase::AuthUser> authUser = currentAuthUser();
    if (!authUser)
        co_return std::nullopt;
    const std::optional<QJsonObject> row
        = co_await m_client.from(u"users"_s).select().eq(u"auth_id"_s, authUser->id()).maybeSingle();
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

std::optional<QString> refreshTokenOfLoginReply(const QJsonValue &reply)
{
    if (!reply.isObject())
        return std::nullopt;
    const QJsonObject body = reply.toObject();
    if (body.contains(u"error"_s))
        return std::nullopt;
    const QJsonValue session = body.value(u"session"_s);
    if (!session.isObject())
        return std::nullopt;
    const QJsonValue access = session.toObject().value(u"access_token"_s);
    const QJsonValue refresh = session.toObject().value(u"refresh_token"_s);
    if (!access.isString() || !refresh.isString())
        return std::nullopt;
    return refresh.toString();
}

QCoro::Task<> AuthService::signInWithUsername(QString username, QString password)
{
    std::optional<QString> refreshToken;
    bool refused = false;
    try {
        const supabase::FunctionResponse reply = co_await m_client.functions().invoke(
            u"login"_s, QJsonObject { { u"identifier"_s, username }, { u"password"_s, password } });
        refreshToken = refreshTokenOfLoginReply(reply.json());
    } catch (const core::FunctionError &) {
        // A failure status says nothing the user may learn; network failures pass through.
        refused = true;
    }
    if (refused || !refreshToken)
        throw core::PlainError(kIncorrectCredentials);
    co_await m_client.auth().setSession(*refreshToken);
}

QCoro::Task<supabase::SignUpResult> AuthService::signUp(QString email, QString password, QString username)
{
    co_return co_await m_client.auth().signUp(email, password, QJsonObject { { u"username"_s, username } });
}

QCoro::Task<> AuthService::signOut()
{
    co_await m_client.auth().signOut();
}

QCoro::Task<> AuthService::deleteAccount()
{
    co_await m_client.rpc(u"delete_own_account"_s);
}

QCoro::Task<> AuthService::updatePassword(QString password)
{
    co_await m_client.auth().updateUser(QJsonObject { { u"password"_s, password } });
}

QCoro::Task<> AuthService::updateDisplayName(QString userId, QString name)
{
    co_await m_client.from(u"users"_s).update(QJsonObject { { u"display_name"_s, name } }).eq(u"id"_s, userId).execute();
}

QCoro::Task<> AuthService::updateHeadline(QString userId, std::optional<QString> headline)
{
    const QJsonValue value = headline ? QJsonValue(*headline) : QJsonValue(QJsonValue::Null);
    co_await m_client.from(u"users"_s).update(QJsonObject { { u"headline"_s, value } }).eq(u"id"_s, userId).execute();
}

} // namespace quenli::services
