/*
 * Answers calls to three named functions. handle() checks in a fixed order: preflight, function
 * name, key and token, method, and for all but login the shape of the body. admit() applies the
 * same key and token check to the head alone. login() turns a username into an e-mail address and
 * leaves the password to the sessions object; the other two functions get the authenticated
 * caller.
 */
#include "gateway/functions/functions_handler.h"

#include <QJsonDocument>

namespace quenli::gateway::functions {

http::HttpResponse functionError(int status, const QString &message)
{
    return http::HttpResponse::json(status, QJsonDocument(QJsonObject { { QStringLiteral("error"), message } }));
}

FunctionsHandler::FunctionsHandler(const Context &context, auth::SignInThrottle &throttle)
    : m_context(context)
    , m_sessions(context, &throttle)
{
}

std::optional<http::HttpResponse> FunctionsHandler::refusal(const http::HttpRequest &request) const
{
    const AuthResult auth = m_context.auth.authenticate(request);
    if (auto refused = RequestAuth::apiKeyError(auth))
        return *refused;
    // Asked before auth.ok(), so that a request without the header is told so and not that its
    // token is invalid.
    if (request.header("authorization").isEmpty())
        return http::HttpResponse::json(401, QByteArrayLiteral(R"({"msg":"Missing authorization header"})"));
    if (!auth.ok())
        return http::HttpResponse::json(401, QByteArrayLiteral(R"({"msg":"Invalid JWT"})"));
    return std::nullopt;
}

QCoro::Task<http::HttpResponse> FunctionsHandler::admit(http::HttpRequest head)
{
    if (std::optional<http::HttpResponse> refused = refusal(head))
        co_return *refused;
    // 100 is HTTP's Continue: nothing speaks against reading the body.
    co_return http::HttpResponse::empty(100);
}

QCoro::Task<http::HttpResponse> FunctionsHandler::handle(http::HttpRequest request)
{
    // A browser's preflight carries no credentials, so it has to be answered before they are
    // checked.
    if (request.method == "OPTIONS")
        co_return http::HttpResponse::empty(200);
    // Drops the leading slash: "/login" becomes "login".
    const QString name = request.subPath.mid(1);
    if (name != u"login" && name != u"livekit-token" && name != u"extension-webhook") {
        // Not the function's answer but the platform's: clients tell them apart by this header.
        http::HttpResponse response = http::HttpResponse::json(
            404, QByteArrayLiteral(R"({"code":"NOT_FOUND","message":"Requested function was not found"})"));
        response.setHeader("x-relay-error", "true");
        co_return response;
    }
    if (std::optional<http::HttpResponse> refused = refusal(request))
        co_return *refused;
    // refusal() gives back only a refusal, so the caller is obtained here by authenticating again.
    const AuthResult auth = m_context.auth.authenticate(request);
    if (request.method != "POST")
        co_return functionError(405, QStringLiteral("Method not allowed"));

    const QJsonDocument document = QJsonDocument::fromJson(request.body);
    const QJsonObject body = document.object();
    // Ahead of the check for an object: a malformed body reaches login() as an empty object and is
    // treated as a sign-in with an empty name and password.
    if (name == u"login")
        co_return co_await login(body, request.peer.toString());
    if (!document.isObject())
        co_return functionError(400, QStringLiteral("The body must be a JSON object"));
    if (name == u"livekit-token")
        co_return co_await liveKitToken(auth.caller, body);
    co_return co_await extensionWebhook(auth.caller, body);
}

QCoro::Task<QString> FunctionsHandler::profileId(db::Transaction &tx)
{
    const db::PgResult me = co_await tx.exec(QByteArrayLiteral("select app.me()::text"));
    // The select gives one row in any case; a caller without a profile shows as NULL in it.
    co_return me.isNull(0, 0) ? QString() : me.text(0, 0);
}

QCoro::Task<http::HttpResponse> FunctionsHandler::login(QJsonObject body, QString address)
{
    // Every failure gives this one answer, so nothing tells an unknown user
    // from a wrong password or an unconfirmed address.
    const http::HttpResponse refused = functionError(400, QStringLiteral("Invalid credentials"));
    const QString identifier = body.value(u"identifier").toString().trimmed();
    const QString password = body.value(u"password").toString();

    QString email;
    // A longer name skips the query and goes on as an unknown one.
    if (!identifier.isEmpty() && identifier.size() <= 64) {
        // The lookup reads auth.users before anyone is signed in, so it does not run in the
        // caller's role.
        db::Transaction tx = co_await db::Transaction::beginPrivileged(m_context.pool);
        QList<db::PgParam> params { db::PgParam(identifier) };
        const db::PgResult found = co_await tx.exec(
            QByteArrayLiteral("select a.email from public.users u join auth.users a on a.id = u.auth_id"
                              " where lower(u.username) = lower($1) and not u.is_bot"),
            params);
        // Nothing was written, and ending the transaction here gives the connection back before
        // the slow password check instead of holding it meanwhile.
        co_await tx.rollback();
        // Should two usernames differ only in case, both match and neither is taken.
        if (found.rows() == 1)
            email = found.text(0, 0);
    }
    // An unknown name still goes through a password check, which costs the
    // same bcrypt round and fails, and is throttled under its own name as a
    // known one is under its address (no e-mail address has this form).
    if (email.isEmpty())
        email = QStringLiteral("name:") + identifier.toLower();
    const auth::SessionResult result = co_await m_sessions.signInWithPassword(email, password, address);
    // A throttled sign-in keeps its own status, so that a client knows to wait and not to ask for
    // another password.
    if (result.failure.status == 429)
        co_return functionError(429, QStringLiteral("Too many failed sign-ins; try again later"));
    if (!result.ok())
        co_return refused;
    co_return http::HttpResponse::json(
        200, QJsonDocument(QJsonObject { { QStringLiteral("session"), *result.session } }));
}

} // namespace quenli::gateway::functions
