#pragma once

#include <QString>

namespace quenli::gateway::auth {

/// A new opaque refresh token: 32 random bytes from the system generator,
/// base64url without padding (43 characters).
QString newRefreshToken();

/// What the database keeps instead of a refresh token: its SHA-256, in hex.
/// A leaked table then gives nobody a usable token.
QString refreshTokenHash(const QString &token);

/// The token has the shape of one we issue (at least 12 base64url characters);
/// anything else is refused before the database is asked.
bool isWellFormedRefreshToken(const QString &token);

} // namespace quenli::gateway::auth
