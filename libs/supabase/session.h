#pragma once

#include "core/utc_time.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace quenli::supabase {

/// The account of a session as the authentication service describes it.
struct AuthUser {
    QJsonObject json;

    QString id() const;
    QString email() const;
    QJsonObject userMetadata() const;
    bool operator==(const AuthUser &) const = default;
};

/// A signed-in session. Its tokens are secrets: never log or show them.
struct Session {
    QString accessToken;
    QString refreshToken;
    QString tokenType;
    qint64 expiresIn = 0;
    qint64 expiresAt = 0; // seconds since the epoch
    AuthUser user;

    /// A token answer of the service; nullopt unless it carries an access
    /// token, a refresh token and a lifetime. `now` fills a missing expires_at.
    static std::optional<Session> fromTokenResponse(const QJsonObject &json, const core::UtcTime &now);
    /// The persisted form; nullopt unless it has both tokens and expires_at.
    static std::optional<Session> fromStored(const QJsonObject &json);
    QJsonObject toJson() const;

    /// True when less than `margin` remains before expiry.
    bool expiresWithin(const core::UtcTime &now, std::chrono::milliseconds margin) const;
    bool operator==(const Session &) const = default;
};

/// The kinds of change on the authentication state stream.
enum class AuthEvent { InitialSession, SignedIn, TokenRefreshed, UserUpdated, SignedOut };

/// "INITIAL_SESSION", "SIGNED_IN", ...
QString authEventName(AuthEvent event);

} // namespace quenli::supabase
