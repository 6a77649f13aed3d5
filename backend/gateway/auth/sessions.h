#pragma once

#include "gateway/auth/auth_error.h"
#include "gateway/context.h"
#include "gateway/db/transaction.h"

#include <QCoroTask>

#include <QJsonObject>
#include <QString>

#include <optional>

namespace quenli::gateway::auth {

/// A token response, or why there is none.
struct SessionResult {
    std::optional<QJsonObject> session;
    AuthFailure failure;
    bool ok() const { return session.has_value(); }
};

class SignInThrottle;

enum class LogoutScope { Global, Local, Others };

/// Sign-in, refresh and sign-out over auth.users and the gateway's session
/// tables. Every statement runs as the gateway itself: no client role may
/// read password hashes or sessions.
class Sessions {
public:
    /// `throttle`, shared by every way in to a password check, may be null.
    explicit Sessions(const Context &context, SignInThrottle *throttle = nullptr)
        : m_context(context)
        , m_throttle(throttle)
    {
    }

    /// Unknown e-mail and wrong password give the same failure and cost the
    /// same bcrypt round. Past a handful of failures for the account or from
    /// `address`, attempts are refused (429) without a check.
    [[nodiscard]] QCoro::Task<SessionResult> signInWithPassword(QString email, QString password, QString address) const;

    /// Rotates the refresh token. A token that was already rotated away ends
    /// its whole session: somebody else holds a copy.
    [[nodiscard]] QCoro::Task<SessionResult> refresh(QString refreshToken) const;

    /// Opens a session for `userId` inside `tx` and returns the token response.
    [[nodiscard]] QCoro::Task<QJsonObject> open(db::Transaction &tx, QString userId) const;

    [[nodiscard]] QCoro::Task<> logout(QString userId, QString sessionId, LogoutScope scope) const;

    /// The public user object, or nullopt when the user is gone.
    [[nodiscard]] static QCoro::Task<std::optional<QJsonObject>> user(db::Transaction &tx, QString userId);
    [[nodiscard]] static QCoro::Task<bool> sessionExists(db::Transaction &tx, QString sessionId);

private:
    [[nodiscard]] QCoro::Task<SessionResult> checkPassword(QString email, QString password) const;

    [[nodiscard]] QCoro::Task<QJsonObject> issue(db::Transaction &tx, QString userId, QString sessionId) const;

    const Context &m_context;
    SignInThrottle *m_throttle;
};

} // namespace quenli::gateway::auth
