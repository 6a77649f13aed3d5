/*
 * Signs users in, rotates refresh tokens and ends sessions in the auth tables. signInWithPassword
 * asks the throttle, if there is one, and then checkPassword; a match goes on to open, which adds
 * the session row, and from there to issue, which makes both tokens. refresh ends in issue too,
 * but stays in the session of the old token. checkPassword, refresh and logout begin and commit
 * their own transactions, while open, issue, user and sessionExists work inside the caller's, so
 * what they write lasts only if the caller commits.
 */
#include "gateway/auth/sessions.h"

#include "gateway/auth/refresh_token.h"
#include "gateway/auth/session_json.h"
#include "gateway/auth/sign_in_throttle.h"
#include "gateway/jwt.h"

#include <QJsonDocument>

namespace quenli::gateway::auth {

namespace {

// bcrypt of a random password at the cost of stored hashes (10).
constexpr const char *kDummyPasswordHash = "$2a$10$l9N6t5wyc8kK5/N.YNBHxuVyHyb1nGhmZVobtFyzF3tVoMR3w9bNa";

// signInWithPassword compares against this code to decide what counts as a failed guess, so both
// kinds of wrong login in checkPassword must return this same value.
const AuthFailure kInvalidCredentials { 400, QStringLiteral("invalid_credentials"),
    QStringLiteral("Invalid login credentials") };

} // namespace

QCoro::Task<std::optional<QJsonObject>> Sessions::user(db::Transaction &tx, QString userId)
{
    QList<db::PgParam> params { db::PgParam(userId) };
    // The hash is removed inside the query, so it never reaches this process with the user object.
    // Comparing the id as text makes a malformed id match no row, where a cast of the parameter to
    // uuid would raise an error.
    const db::PgResult rows = co_await tx.exec(
        QByteArrayLiteral("select (to_jsonb(u) - 'encrypted_password')::text from auth.users u where u.id::text = $1"),
        params);
    if (rows.rows() == 0)
        co_return std::nullopt;
    co_return userJson(QJsonDocument::fromJson(rows.value(0, 0)).object());
}

QCoro::Task<bool> Sessions::sessionExists(db::Transaction &tx, QString sessionId)
{
    QList<db::PgParam> params { db::PgParam(sessionId) };
    const db::PgResult rows
        = co_await tx.exec(QByteArrayLiteral("select 1 from auth.sessions where id::text = $1"), params);
    co_return rows.rows() > 0;
}

QCoro::Task<QJsonObject> Sessions::issue(db::Transaction &tx, QString userId, QString sessionId) const
{
    // The plain token exists only here and in the reply; the table gets its hash, so it cannot be
    // read back later.
    const QString refreshToken = newRefreshToken();
    QList<db::PgParam> params { db::PgParam(refreshTokenHash(refreshToken)), db::PgParam(sessionId) };
    co_await tx.exec(
        QByteArrayLiteral("insert into auth.refresh_tokens (token_hash, session_id) values ($1, $2::uuid)"), params);
    // Read in the same transaction, so the user object already shows the last_sign_in_at that open
    // has just set.
    const std::optional<QJsonObject> user = co_await Sessions::user(tx, userId);
    // The claims and the reply share this one time, which keeps exp and expires_at equal.
    const core::UtcTime now = m_context.clock.now();
    const int lifetime = m_context.config.jwtLifetimeSeconds;
    // The trailing slash is stripped first, so the issuer has no double slash before auth/v1.
    const QString issuer = m_context.publicUrl.toString(QUrl::StripTrailingSlash) + QStringLiteral("/auth/v1");
    const QJsonObject claims = accessTokenClaims(user.value_or(QJsonObject()), sessionId, issuer, now, lifetime);
    const QByteArray accessToken = jwt::sign(claims, m_context.config.jwtSecret);
    co_return sessionJson(QString::fromLatin1(accessToken), refreshToken, now, lifetime, user.value_or(QJsonObject()));
}

QCoro::Task<QJsonObject> Sessions::open(db::Transaction &tx, QString userId) const
{
    QList<db::PgParam> params { db::PgParam(userId) };
    // PostgreSQL runs the update in the with clause even though the insert does not refer to it,
    // so one statement does both. The session row has to exist before issue stores a token that
    // points to it.
    const db::PgResult created = co_await tx.exec(
        QByteArrayLiteral("with signed_in as (update auth.users set last_sign_in_at = now() where id = $1::uuid)"
                          " insert into auth.sessions (user_id) values ($1::uuid) returning id::text"),
        params);
    co_return co_await issue(tx, userId, created.text(0, 0));
}

QCoro::Task<SessionResult> Sessions::signInWithPassword(QString email, QString password, QString address) const
{
    email = email.trimmed().toLower();
    if (m_throttle && !m_throttle->allows(email, address))
        co_return SessionResult { std::nullopt,
            { 429, QStringLiteral("over_request_rate_limit"), QStringLiteral("Request rate limit reached") } };
    SessionResult result = co_await checkPassword(email, password);
    // A correct password on an unconfirmed address returns another code and is no success either,
    // so it leaves the counts as they are.
    if (m_throttle && result.failure.code == kInvalidCredentials.code)
        m_throttle->failed(email, address);
    else if (m_throttle && result.ok())
        m_throttle->succeeded(email);
    co_return result;
}

QCoro::Task<SessionResult> Sessions::checkPassword(QString email, QString password) const
{
    db::Transaction tx = co_await db::Transaction::beginPrivileged(m_context.pool);
    QList<db::PgParam> lookup { db::PgParam(email) };
    const db::PgResult rows
        = co_await tx.exec(QByteArrayLiteral("select id::text, email_confirmed_at is not null, encrypted_password"
                                             " from auth.users where email = $1"),
            lookup);
    // A row without a password hash is treated like an unknown address.
    const bool known = rows.rows() > 0 && !rows.isNull(0, 2);
    // An unknown address still pays for one bcrypt check, against a hash of
    // the same cost, so the time taken does not tell which addresses exist.
    QList<db::PgParam> check { db::PgParam(password),
        db::PgParam(known ? rows.value(0, 2) : QByteArray(kDummyPasswordHash)) };
    // crypt takes the salt and cost from the hash given as its second argument, so the right
    // password reproduces that hash exactly.
    const db::PgResult verdict = co_await tx.exec(QByteArrayLiteral("select extensions.crypt($1, $2) = $2"), check);
    // The test of known must stay: the verdict alone would be about the dummy hash when there is
    // no account.
    if (!known || verdict.value(0, 0) != "t")
        co_return SessionResult { std::nullopt, kInvalidCredentials };
    // Asked only after the password has matched, so the unconfirmed state is told to nobody who
    // lacks the password.
    if (rows.value(0, 1) != "t")
        co_return SessionResult { std::nullopt,
            { 400, QStringLiteral("email_not_confirmed"), QStringLiteral("Email not confirmed") } };
    QJsonObject session = co_await open(tx, rows.text(0, 0));
    co_await tx.commit();
    co_return SessionResult { std::move(session), {} };
}

QCoro::Task<SessionResult> Sessions::refresh(QString refreshToken) const
{
    if (!isWellFormedRefreshToken(refreshToken))
        co_return SessionResult { std::nullopt,
            { 400, QStringLiteral("validation_failed"), QStringLiteral("Refresh token is not valid") } };
    db::Transaction tx = co_await db::Transaction::beginPrivileged(m_context.pool);
    QList<db::PgParam> params { db::PgParam(refreshTokenHash(refreshToken)) };
    // for update locks the token row: a second request with the same token waits for the first to
    // finish instead of rotating it as well.
    const db::PgResult rows = co_await tx.exec(
        QByteArrayLiteral("select t.session_id::text, t.revoked, s.user_id::text from auth.refresh_tokens t"
                          " join auth.sessions s on s.id = t.session_id where t.token_hash = $1 for update"),
        params);
    if (rows.rows() == 0)
        co_return SessionResult { std::nullopt,
            { 400, QStringLiteral("refresh_token_not_found"),
                QStringLiteral("Invalid Refresh Token: Refresh Token Not Found") } };
    const QString sessionId = rows.text(0, 0);
    const QString userId = rows.text(0, 2);
    // This path returns a failure but still has to commit, or the deletion of the session would be
    // lost.
    if (rows.value(0, 1) == "t") {
        QList<db::PgParam> session { db::PgParam(sessionId) };
        co_await tx.exec(QByteArrayLiteral("delete from auth.sessions where id = $1::uuid"), session);
        co_await tx.commit();
        co_return SessionResult { std::nullopt,
            { 400, QStringLiteral("refresh_token_already_used"),
                QStringLiteral("Invalid Refresh Token: Already Used") } };
    }
    // The old row is marked and not deleted, since a later use can be recognised as a repeat only
    // while its hash is still found. The mark and the new token are committed together.
    co_await tx.exec(QByteArrayLiteral("update auth.refresh_tokens set revoked = true where token_hash = $1"), params);
    QList<db::PgParam> session { db::PgParam(sessionId) };
    co_await tx.exec(QByteArrayLiteral("update auth.sessions set refreshed_at = now() where id = $1::uuid"), session);
    QJsonObject reply = co_await issue(tx, userId, sessionId);
    co_await tx.commit();
    co_return SessionResult { std::move(reply), {} };
}

QCoro::Task<> Sessions::logout(QString userId, QString sessionId, LogoutScope scope) const
{
    db::Transaction tx = co_await db::Transaction::beginPrivileged(m_context.pool);
    QList<db::PgParam> params { db::PgParam(userId), db::PgParam(sessionId) };
    switch (scope) {
    case LogoutScope::Global:
        // The condition on $2 keeps that parameter in use with a known type, so all three
        // statements can take the same list.
        co_await tx.exec(
            QByteArrayLiteral("delete from auth.sessions where user_id = $1::uuid and $2::text is not null"), params);
        break;
    case LogoutScope::Local:
        // The user id is matched as well, so a session id belonging to another user deletes
        // nothing.
        co_await tx.exec(
            QByteArrayLiteral("delete from auth.sessions where user_id = $1::uuid and id::text = $2"), params);
        break;
    case LogoutScope::Others:
        co_await tx.exec(
            QByteArrayLiteral("delete from auth.sessions where user_id = $1::uuid and id::text <> $2"), params);
        break;
    }
    co_await tx.commit();
}

} // namespace quenli::gateway::auth
