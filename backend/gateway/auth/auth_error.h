#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace quenli::gateway::auth {

/// A refusal of the auth service, as the hosted service words it.
struct AuthFailure {
    int status = 400;
    QString code; // "invalid_credentials", "refresh_token_not_found", ...
    QString message; // "Invalid login credentials"
};

/// The first API version whose errors are {"code","message"}.
inline constexpr char kErrorApiVersion[] = "2024-01-01";

/// Clients that send X-Supabase-Api-Version 2024-01-01 or later get
/// {"code": text, "message"} and the header echoed; the others the older
/// {"code": status, "error_code", "msg"}.
bool wantsVersionedErrors(const QByteArray &apiVersionHeader);

QJsonObject authErrorBody(const AuthFailure &failure, bool versioned);

} // namespace quenli::gateway::auth
