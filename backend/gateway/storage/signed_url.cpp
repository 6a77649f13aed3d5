/*
 * Issues and checks the tokens of signed object addresses, and builds the encoded path of an
 * object. sign() puts the object's decoded "bucket/key", the times and an optional transform into
 * a JWT; verify() must be given the same decoded names, because it compares that text exactly.
 */
#include "gateway/storage/signed_url.h"

#include "gateway/jwt.h"

#include <QMessageAuthenticationCode>
#include <QUrl>

namespace quenli::gateway::storage {

// The key is an HMAC of a fixed label under the project secret. Changing either one invalidates
// the tokens already issued.
UrlSigner::UrlSigner(const QByteArray &projectSecret)
    : m_key(QMessageAuthenticationCode::hash("storage signed urls", projectSecret, QCryptographicHash::Sha256))
{
}

QByteArray UrlSigner::sign(const QString &bucket, const QString &key, std::optional<ImageTransform> transform,
    qint64 nowSeconds, qint64 expiresIn) const
{
    QJsonObject claims { { QStringLiteral("url"), bucket + u'/' + key }, { QStringLiteral("iat"), nowSeconds },
        { QStringLiteral("exp"), nowSeconds + expiresIn } };
    if (transform)
        claims.insert(QStringLiteral("transformations"), transform->toTokenForm());
    return jwt::sign(claims, m_key);
}

UrlSigner::Checked UrlSigner::verify(
    QByteArrayView token, const QString &bucket, const QString &key, qint64 nowSeconds) const
{
    const jwt::Verified verified = jwt::verify(token, m_key, nowSeconds);
    if (verified.failure == jwt::Failure::Expired)
        return { Failure::Expired, std::nullopt };
    // A token without a numeric expiry is refused even when its signature holds.
    if (!verified.ok() || !verified.claims.value(u"exp").isDouble())
        return { Failure::Invalid, std::nullopt };
    if (verified.claims.value(u"url").toString() != bucket + u'/' + key)
        return { Failure::WrongObject, std::nullopt };
    Checked checked;
    if (verified.claims.contains(u"transformations")) {
        checked.transform = ImageTransform::fromTokenForm(verified.claims.value(u"transformations").toString());
        // An unreadable transform refuses the token instead of falling back to the untransformed
        // object.
        if (!checked.transform)
            return { Failure::Invalid, std::nullopt };
    }
    return checked;
}

QString objectPath(const QString &route, const QString &bucket, const QString &key)
{
    QStringList segments;
    // Encoded segment by segment so that the slashes between them survive: "a b/c" becomes
    // "a%20b/c".
    for (const QString &segment : key.split(u'/'))
        segments << QString::fromLatin1(QUrl::toPercentEncoding(segment));
    return route + u'/' + bucket + u'/' + segments.join(u'/');
}

} // namespace quenli::gateway::storage
