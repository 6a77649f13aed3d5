/*
 * Chooses between two JSON shapes for an auth refusal from the client's version header, and builds
 * the chosen body.
 */
#include "gateway/auth/auth_error.h"

#include <QDate>

namespace quenli::gateway::auth {

bool wantsVersionedErrors(const QByteArray &apiVersionHeader)
{
    // A missing or malformed header gives an invalid date, and so the older shape.
    const QDate version = QDate::fromString(QString::fromLatin1(apiVersionHeader.trimmed()), Qt::ISODate);
    return version.isValid() && version >= QDate::fromString(QLatin1String(kErrorApiVersion), Qt::ISODate);
}

QJsonObject authErrorBody(const AuthFailure &failure, bool versioned)
{
    if (versioned)
        return { { QStringLiteral("code"), failure.code }, { QStringLiteral("message"), failure.message } };
    return { { QStringLiteral("code"), failure.status }, { QStringLiteral("error_code"), failure.code },
        { QStringLiteral("msg"), failure.message } };
}

} // namespace quenli::gateway::auth
