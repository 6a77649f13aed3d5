/*
 * Makes refresh tokens, hashes them for storage and lookup, and checks the shape of those that
 * clients send.
 */
#include "gateway/auth/refresh_token.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <array>

namespace quenli::gateway::auth {

QString newRefreshToken()
{
    std::array<quint32, 8> words {};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char *>(words.data()), sizeof(words));
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString refreshTokenHash(const QString &token)
{
    // No salt goes in, so the same token always gives the same hash and its row can be found by
    // equality.
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool isWellFormedRefreshToken(const QString &token)
{
    if (token.size() < 12 || token.size() > 256)
        return false;
    for (QChar c : token) {
        // The ranges are plain ASCII: a letter such as é is refused, and so are the +, / and = of
        // ordinary base64.
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        if (!plain && c != u'-' && c != u'_')
            return false;
    }
    return true;
}

} // namespace quenli::gateway::auth
