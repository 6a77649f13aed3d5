/*
 * Turns a three-part token into the identity and room it names, checking its signature first when
 * a secret is given. Each failed step returns nothing, so a caller sees no partly filled result.
 */
#include "media/fake/room_token.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>

namespace quenli::media::fake {

std::optional<RoomToken> RoomToken::read(const QString &token, const QByteArray &secret)
{
    const QList<QByteArray> parts = token.toLatin1().split('.');
    if (parts.size() != 3)
        return std::nullopt;
    // The signature covers the first two parts as sent, still encoded, so it is compared before
    // anything is decoded.
    if (!secret.isEmpty()) {
        const QByteArray signature
            = QMessageAuthenticationCode::hash(parts[0] + '.' + parts[1], secret, QCryptographicHash::Sha256)
                  .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        if (signature != parts[2])
            return std::nullopt;
    }
    const auto decoded = QByteArray::fromBase64Encoding(
        parts[1], QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    // Invalid JSON gives an empty object here, which then ends at the identity and room check
    // below.
    const QJsonObject claims = QJsonDocument::fromJson(*decoded).object();
    RoomToken result;
    result.identity = claims.value(QLatin1String("sub")).toString();
    result.name = claims.value(QLatin1String("name")).toString();
    result.metadata = claims.value(QLatin1String("metadata")).toString();
    result.room = claims.value(QLatin1String("video")).toObject().value(QLatin1String("room")).toString();
    if (result.identity.isEmpty() || result.room.isEmpty())
        return std::nullopt;
    return result;
}

} // namespace quenli::media::fake
