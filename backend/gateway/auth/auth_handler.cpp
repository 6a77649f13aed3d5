/*
 * Serves the auth endpoints for sign-up, token grants, the user record and logout. handle parses
 * the body, checks the API key or the signed-in caller, and passes on to one method per action.
 * Those methods validate their input, work in a privileged database transaction or through
 * m_sessions, and answer through an AuthReply built from the request. Changes made in a
 * transaction count only once commit is reached, so each refusal returns before it.
 */
#include "gateway/auth/auth_handler.h"

#include "core/logging.h"
#include "gateway/auth/auth_reply.h"
#include "gateway/functions/livekit_grant.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <variant>

namespace quenli::gateway::auth {

namespace {

constexpr int kMinPasswordLength = 6;
// bcrypt reads no further: a longer password would be cut without a word.
constexpr qsizetype kMaxPasswordBytes = 72;
// The metadata travels inside every access token.
constexpr qsizetype kMaxMetadataBytes = 4096;

// A NUL or other control character cannot be part of an address (and a
// NUL cannot even be stored).
bool hasControlCharacter(const QString &text)
{
    // Space (0x20) is the first value let through; tab, line feed and DEL (0x7f) are caught.
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

bool looksLikeEmail(const QString &email)
{
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return email.size() <= 255 && pattern.match(email).hasMatch();
}

AuthFailure weakPassword()
{
    return { 422, QStringLiteral("weak_password"),
        QStringLiteral("Password should be at least %1 characters.").arg(kMinPasswordLength) };
}

http::HttpResponse weakPasswordReply(const AuthReply &reply)
{
    http::HttpResponse response = reply.error(weakPassword());
    // The finished reply is opened again and extended, so whichever error shape reply.error
    // produced is kept and only the "weak_password" member is added.
    QJsonObject body = QJsonDocument::fromJson(response.body).object();
    body.insert(QStringLiteral("weak_password"),
        QJsonObject { { QStringLiteral("reasons"), QJsonArray { QStringLiteral("length") } } });
    response.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return response;
}

// Why a new password is refused, if it is.
std::optional<http::HttpResponse> passwordRefusal(const AuthReply &reply, const QString &password)
{
    // Also catches an empty password, which is what a missing or non-string JSON value turns into.
    if (password.size() < kMinPasswordLength)
        return weakPasswordReply(reply);
    // Measured in UTF-8 bytes, not letters: 40 two-byte letters make 80 bytes and are refused.
    if (password.toUtf8().size() > kMaxPasswordBytes)
        return reply.error(AuthFailure { 400, QStringLiteral("validation_failed"),
            QStringLiteral("Password cannot be longer than %1 characters").arg(kMaxPasswordBytes) });
    return std::nullopt;
}

std::optional<http::HttpResponse> metadataRefusal(const AuthReply &reply, const QJsonObject &data)
{
    // Measured on the compact form, the same form that is sent to the database; exactly 4096 bytes
    // still pass.
    if (QJsonDocument(data).toJson(QJsonDocument::Compact).size() <= kMaxMetadataBytes)
        return std::nullopt;
    return reply.error(AuthFailure { 400, QStringLiteral("validation_failed"),
        QStringLiteral("User metadata cannot be larger than %1 bytes").arg(kMaxMetadataBytes) });
}

// The signed-in caller of a user endpoint, or the answer refusing it.
std::variant<Caller, http::HttpResponse> userCaller(
    const Context &context, const http::HttpRequest &request, const AuthReply &reply)
{
    // The checks run from general to specific, and the order decides the answer: first the API
    // key, then the presence of a Bearer header (401), then the token itself (403).
    const AuthResult result = context.auth.authenticate(request);
    if (auto refused = RequestAuth::apiKeyError(result))
        return *refused;
    const QByteArray authorization = request.header("authorization");
    if (!authorization.startsWith("Bearer ") && !authorization.startsWith("bearer "))
        return reply.error(401, "no_authorization", "This endpoint requires a valid Bearer token");
    if (!result.ok())
        return reply.error(AuthFailure { 403, QStringLiteral("bad_jwt"),
            QStringLiteral("invalid JWT: unable to parse or verify signature, ") + result.message });
    // A token can verify and still not name a user and a session. The endpoints behind this check
    // use both values in their database lookups, so neither may be missing.
    if (!functions::isUuidText(result.caller.userId()) || !result.caller.claims.value(u"session_id").isString())
        return reply.error(403, "bad_jwt", "invalid claim: missing sub claim");
    return result.caller;
}

QString sessionIdOf(const Caller &caller)
{
    return caller.claims.value(u"session_id").toString();
}

} // namespace

// Works on the request head alone and tests only the API key; status 100 tells the client to go on
// and send the body. Caller and body checks are left to handle.
QCoro::Task<http::HttpResponse> AuthHandler::admit(http::HttpRequest head)
{
    if (auto refused = RequestAuth::apiKeyError(m_context.auth.authenticate(head)))
        co_return *refused;
    co_return http::HttpResponse::empty(100);
}

// The request is taken by value so that it lives in this coroutine's frame. The methods below keep
// references to it across their suspensions, which holds because each is awaited before this one
// ends.
QCoro::Task<http::HttpResponse> AuthHandler::handle(http::HttpRequest request)
{
    const AuthReply reply(request);
    const QString path = request.subPath;
    const QByteArray method = request.method;

    QJsonObject body;
    if (method == "POST" || method == "PUT") {
        QJsonParseError parseError;
        // An empty body counts as an empty object, so a POST to /logout needs none. Malformed JSON
        // and arrays both fail the isObject test. This runs before the path is looked at, so a bad
        // body gets 400 even on an unknown path.
        const QJsonDocument document
            = QJsonDocument::fromJson(request.body.isEmpty() ? QByteArray("{}") : request.body, &parseError);
        if (!document.isObject())
            co_return reply.error(400, "bad_json", "Could not parse request body as JSON");
        body = document.object();
    }

    // These two paths need an API key but no signed-in user, since their purpose is to obtain a
    // session.
    if (path == u"/signup" || path == u"/token") {
        if (method != "POST")
            co_return reply.error(405, "method_not_allowed", "Method Not Allowed");
        if (auto refused = RequestAuth::apiKeyError(m_context.auth.authenticate(request)))
            co_return *refused;
        if (path == u"/signup")
            co_return co_await signUp(request, body);
        co_return co_await token(request, body);
    }
    if (path == u"/user" || path == u"/logout") {
        // The caller is resolved before the method is checked, so a wrong method without a token
        // is answered with 401, not 405.
        auto caller = userCaller(m_context, request, reply);
        if (auto *refused = std::get_if<http::HttpResponse>(&caller))
            co_return *refused;
        Caller who = std::get<Caller>(caller);
        if (path == u"/logout" && method == "POST")
            co_return co_await logout(request, std::move(who));
        if (path == u"/user" && method == "GET")
            co_return co_await getUser(request, std::move(who));
        if (path == u"/user" && method == "PUT")
            co_return co_await updateUser(request, std::move(who), body);
        co_return reply.error(405, "method_not_allowed", "Method Not Allowed");
    }
    co_return reply.error(404, "not_found", "Not Found");
}

QCoro::Task<http::HttpResponse> AuthHandler::signUp(const http::HttpRequest &request, QJsonObject body)
{
    const AuthReply reply(request);
    // Trimmed and lower-cased here, in token and in updateUser alike, so that one address typed in
    // different ways reaches the same row. All three must stay in step.
    const QString email = body.value(u"email").toString().trimmed().toLower();
    const QString password = body.value(u"password").toString();
    const QJsonValue data = body.value(u"data");
    if (email.isEmpty() || password.isEmpty())
        co_return reply.error(400, "validation_failed", "Signup requires a valid password");
    // Needed besides the pattern, which excludes only "@" and white space and would let a NUL
    // through to the database.
    if (hasControlCharacter(email))
        co_return reply.error(400, "validation_failed", "Unable to validate email address: invalid format");
    if (!looksLikeEmail(email))
        co_return reply.error(400, "email_address_invalid", "Unable to validate email address: invalid format");
    if (auto refused = passwordRefusal(reply, password))
        co_return *refused;
    // Absent or null metadata is allowed; toObject then yields an empty object and "{}" is stored.
    if (!data.isUndefined() && !data.isNull() && !data.isObject())
        co_return reply.error(400, "validation_failed", "data must be an object");
    if (auto refused = metadataRefusal(reply, data.toObject()))
        co_return *refused;

    // Opened only after the input has passed, so refused requests do not cost a transaction.
    db::Transaction tx = co_await db::Transaction::beginPrivileged(m_context.pool);
    QList<db::PgParam> params { db::PgParam(email), db::PgParam(password),
        db::PgParam(QJsonDocument(data.toObject()).toJson(QJsonDocument::Compact)) };
    db::PgResult created;
    try {
        // Accounts are confirmed at once: there is no mail to confirm them with.
        created = co_await tx.exec(
            QByteArrayLiteral(
                "insert into auth.users (email, encrypted_password, raw_user_meta_data, email_confirmed_at)"
                " values ($1, extensions.crypt($2, extensions.gen_salt('bf', 10)), $3::jsonb, now())"
                " on conflict (email) do nothing returning id::text"),
            params);
    } catch (const db::PgError &error) {
        // The profile trigger refuses a missing, invalid or taken user name.
        qCWarning(core::lcGatewayAuth) << "sign-up refused by the database:" << error.sqlState() << error.message();
        // The app's friendly_error table recognises this exact message, in any letter case, and
        // shows it as a taken username; a change of wording has to be made in both places.
        co_return reply.error(500, "unexpected_failure", "Database error saving new user");
    }
    // An existing address raises no error because of "on conflict do nothing"; it shows only as a
    // missing returned row.
    if (created.rows() == 0)
        co_return reply.error(422, "user_already_exists", "User already registered");
    // Opened in the same transaction as the insert, so the account and its first session are
    // committed together, and the client gets the session only after that.
    QJsonObject session = co_await m_sessions.open(tx, created.text(0, 0));
    co_await tx.commit();
    co_return reply.ok(session);
}

QCoro::Task<http::HttpResponse> AuthHandler::token(const http::HttpRequest &request, QJsonObject body)
{
    const AuthReply reply(request);
    const QString grant = request.queryValue(u"grant_type");
    SessionResult result;
    if (grant == u"password") {
        const QString email = body.value(u"email").toString().trimmed().toLower();
        if (email.isEmpty())
            co_return reply.error(400, "validation_failed", "missing email or phone");
        // The password is passed on unchecked by the length rules, which apply only where a new
        // one is set. The peer address goes along with the attempt.
        result = co_await m_sessions.signInWithPassword(
            email, body.value(u"password").toString(), request.peer.toString());
    } else if (grant == u"refresh_token") {
        result = co_await m_sessions.refresh(body.value(u"refresh_token").toString());
    } else {
        // A missing grant_type ends here too.
        co_return reply.error(400, "invalid_credentials", "unsupported_grant_type");
    }
    if (!result.ok())
        co_return reply.error(result.failure);
    co_return reply.ok(*result.session);
}

QCoro::Task<http::HttpResponse> AuthHandler::getUser(const http::HttpRequest &request, Caller caller)
{
    const AuthReply reply(request);
    db::Transaction tx = co_await db::Transaction::beginPrivileged(m_context.pool);
    // A verified token is not enough: the account and the session it names must both still be
    // found in the database. The transaction only reads, so it is not committed.
    const std::optional<QJsonObject> user = co_await Sessions::user(tx, caller.userId());
    if (!user)
        co_return reply.error(403, "user_not_found", "User from sub claim in JWT does not exist");
    if (!co_await Sessions::sessionExists(tx, sessionIdOf(caller)))
        co_return reply.error(403, "session_not_found", "Session from session_id claim in JWT does not exist");
    co_return reply.ok(*user);
}

// Password, email and metadata are optional and handled in turn within one transaction. A refusal
// in a later part returns before the commit, so a new password sent together with a taken email is
// not kept.
QCoro::Task<http::HttpResponse> AuthHandler::updateUser(
    const http::HttpRequest &request, Caller caller, QJsonObject body)
{
    const AuthReply reply(request);
    db::Transaction tx = co_await db::Transaction::beginPrivileged(m_context.pool);
    if (!co_await Sessions::user(tx, caller.userId()))
        co_return reply.error(403, "user_not_found", "User from sub claim in JWT does not exist");
    if (!co_await Sessions::sessionExists(tx, sessionIdOf(caller)))
        co_return reply.error(403, "session_not_found", "Session from session_id claim in JWT does not exist");

    const QString userId = caller.userId();
    if (body.contains(u"password")) {
        const QString password = body.value(u"password").toString();
        if (auto refused = passwordRefusal(reply, password))
            co_return *refused;
        QList<db::PgParam> params { db::PgParam(userId), db::PgParam(password) };
        // Hashing the new password with the stored hash as salt setting gives the stored hash
        // again exactly when the passwords match, so the old password is never needed in clear.
        const db::PgResult same
            = co_await tx.exec(QByteArrayLiteral("select extensions.crypt($2, encrypted_password) = encrypted_password"
                                                 " from auth.users where id::text = $1"),
                params);
        if (same.value(0, 0) == "t")
            co_return reply.error(422, "same_password", "New password should be different from the old password.");
        co_await tx.exec(QByteArrayLiteral("update auth.users set encrypted_password ="
                                           " extensions.crypt($2, extensions.gen_salt('bf', 10)), updated_at = now()"
                                           " where id::text = $1"),
            params);
    }
    if (body.contains(u"email")) {
        const QString email = body.value(u"email").toString().trimmed().toLower();
        if (!looksLikeEmail(email))
            co_return reply.error(400, "email_address_invalid", "Unable to validate email address: invalid format");
        QList<db::PgParam> params { db::PgParam(userId), db::PgParam(email) };
        // The caller's own row is left out, so sending the current address again is accepted.
        const db::PgResult taken = co_await tx.exec(
            QByteArrayLiteral("select 1 from auth.users where email = $2 and id::text <> $1"), params);
        if (taken.rows() > 0)
            co_return reply.error(422, "email_exists", "A user with this email address has already been registered");
        co_await tx.exec(
            QByteArrayLiteral("update auth.users set email = $2, updated_at = now() where id::text = $1"), params);
    }
    // Unlike in signUp, a value that is not an object is skipped instead of refused.
    if (body.value(u"data").isObject()) {
        if (auto refused = metadataRefusal(reply, body.value(u"data").toObject()))
            co_return *refused;
        // Keys with null are removed, the others merged.
        QList<db::PgParam> params { db::PgParam(userId),
            db::PgParam(QJsonDocument(body.value(u"data").toObject()).toJson(QJsonDocument::Compact)) };
        // The merge replaces top-level keys: stored {"a":1,"b":2} with {"b":null,"c":3} becomes
        // {"a":1,"c":3}.
        co_await tx.exec(QByteArrayLiteral("update auth.users set raw_user_meta_data = jsonb_strip_nulls("
                                           "raw_user_meta_data || $2::jsonb), updated_at = now() where id::text = $1"),
            params);
    }
    // Read inside the transaction, so the answer already shows the updates made above.
    const std::optional<QJsonObject> user = co_await Sessions::user(tx, userId);
    co_await tx.commit();
    co_return reply.ok(user.value_or(QJsonObject()));
}

QCoro::Task<http::HttpResponse> AuthHandler::logout(const http::HttpRequest &request, Caller caller)
{
    const AuthReply reply(request);
    // Only an absent scope means "global"; one that is present must be one of the three known
    // words, or the request is refused with 400.
    const QString scope = request.hasQuery(u"scope") ? request.queryValue(u"scope") : QStringLiteral("global");
    LogoutScope which;
    if (scope == u"global")
        which = LogoutScope::Global;
    else if (scope == u"local")
        which = LogoutScope::Local;
    else if (scope == u"others")
        which = LogoutScope::Others;
    else
        co_return reply.error(400, "validation_failed", "Unsupported logout scope");
    // Also after the account was deleted: nothing left to revoke, still a success.
    co_await m_sessions.logout(caller.userId(), sessionIdOf(caller), which);
    co_return http::HttpResponse::empty(204);
}

} // namespace quenli::gateway::auth
