#pragma once

#include "core/utc_time.h"

#include <QJsonObject>
#include <QString>

namespace quenli::gateway::auth {

/// The user object the auth service answers, from an auth.users row read as
/// JSON (the password hash is never part of it).
QJsonObject userJson(const QJsonObject &row);

/// Claims of an access token for `user` (the form of userJson) in a session.
QJsonObject accessTokenClaims(
    const QJsonObject &user, const QString &sessionId, const QString &issuer, core::UtcTime now, int lifetimeSeconds);

/// A token response: both tokens, their lifetime and the user.
QJsonObject sessionJson(const QString &accessToken, const QString &refreshToken, core::UtcTime now, int lifetimeSeconds,
    const QJsonObject &user);

} // namespace quenli::gateway::auth
