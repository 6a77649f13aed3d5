#pragma once

#include "models/user.h"
#include "supabase/auth_client.h"
#include "supabase/session.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace quenli::supabase {
class SupabaseClient;
}

namespace quenli::services {

/// Sign-in, sign-up, sign-out and the signed-in user's own profile row.
/// Backend failures reach the caller unchanged, except the user-name
/// sign-in, which never says why it was refused.
class AuthService {
public:
    explicit AuthService(supabase::SupabaseClient &client)
        : m_client(client)
    {
    }

    supabase::SupabaseClient &client() { return m_client; }

    std::optional<supabase::AuthUser> currentAuthUser() const;
    /// The "users" row of the current account; none when signed out or without a row.
    [[nodiscard]] QCoro::Task<std::optional<models::User>> fetchProfile();
    /// An identifier with "@" is an e-mail address; anything else a user name,
    /// checked by the "login" function. The signed-in state arrives on the
    /// authentication stream.
    [[nodiscard]] QCoro::Task<> signIn(QString identifier, QString password);
    [[nodiscard]] QCoro::Task<supabase::SignUpResult> signUp(QString email, QString password, QString username);
    [[nodiscard]] QCoro::Task<> signOut();
    [[nodiscard]] QCoro::Task<> deleteAccount();
    [[nodiscard]] QCoro::Task<> updatePassword(QString password);
    /// Changes the password once `current` proved to be the user's; a wrong
    /// one fails with kIncorrectPassword and changes nothing.
    [[nodiscard]] QCoro::Task<> changePassword(QString current, QString next);
    [[nodiscard]] QCoro::Task<> updateDisplayName(QString userId, QString name);
    /// None writes null.
    [[nodiscard]] QCoro::Task<> updateHeadline(QString userId, std::optional<QString> headline);

private:
    [[nodiscard]] QCoro::Task<> signInWithUsername(QString username, QString password);

    supabase::SupabaseClient &m_client;
};

/// The one message of every refused user-name sign-in.
inline constexpr QLatin1String kIncorrectCredentials("Incorrect username/email or password.");
inline constexpr QLatin1String kIncorrectPassword("Incorrect password.");

/// The refresh token of an acceptable "login" reply, or none.
std::optional<QString> refreshTokenOfLoginReply(const QJsonValue &reply);

} // namespace quenli::services
