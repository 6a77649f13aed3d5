/*
 * Builds and checks signed tokens of three base64url parts joined by dots: header, claims and an
 * HMAC-SHA256 over the first two. Signing and checking share one MAC helper and one set of
 * encoding options, so they must change together. Checking goes from shape to algorithm to MAC to
 * expiry, and the first failure ends it; claims reach the caller only after all four pass. No
 * state is kept except the encoded header, built once.
 */
#include "gateway/jwt.h"

#include <QJsonDocument>
#include <QMessageAuthenticationCode>

namespace quenli::gateway::jwt {

namespace {

constexpr auto base64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray signature(QByteArrayView signingInput, const QByteArray &secret)
{
    return QMessageAuthenticationCode::hash(signingInput.toByteArray(), secret, QCryptographicHash::Sha256);
}

bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    // Gathers the differing bits of every byte pair, with no early exit, so the time taken does
    // not tell where the first mismatch is: 0x41 against 0x43 leaves 0x02 set.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
    return diff == 0;
}

std::optional<QJsonObject> decodeObject(QByteArrayView part)
{
    // Without the abort option Qt skips illegal characters, and several spellings would decode to
    // the same bytes.
    const auto decoded
        = QByteArray::fromBase64Encoding(part.toByteArray(), base64Url | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(*decoded, &error);
    // An empty part ends here too, as empty input is a JSON parse error.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

Verified failed(Failure failure, const QString &message)
{
    Verified result;
    result.failure = failure;
    result.message = message;
    return result;
}

} // namespace

QByteArray sign(const QJsonObject &claims, const QByteArray &secret)
{
    static const QByteArray header = QJsonDocument(QJsonObject { { QStringLiteral("alg"), QStringLiteral("HS256") },
                                                       { QStringLiteral("typ"), QStringLiteral("JWT") } })
                                         .toJson(QJsonDocument::Compact)
                                         .toBase64(base64Url);
    const QByteArray input = header + '.' + QJsonDocument(claims).toJson(QJsonDocument::Compact).toBase64(base64Url);
    return input + '.' + signature(input, secret).toBase64(base64Url);
}

Verified verify(QByteArrayView token, const QByteArray &secret, qint64 nowSeconds)
{
    const QList<QByteArray> parts = token.toByteArray().split('.');
    if (parts.size() != 3)
        return failed(Failure::Malformed, QStringLiteral("Expected 3 parts in JWT; got %1").arg(parts.size()));
    const auto header = decodeObject(parts[0]);
    const auto claims = decodeObject(parts[1]);
    const auto signatureBytes
        = QByteArray::fromBase64Encoding(parts[2], base64Url | QByteArray::AbortOnBase64DecodingErrors);
    if (!header || !claims || !signatureBytes)
        return failed(Failure::Malformed, QStringLiteral("JWT cryptographic operation failed"));
    if (header->value(QStringLiteral("alg")).toString() != u"HS256")
        return failed(Failure::BadSignature, QStringLiteral("JWT cryptographic operation failed"));
    // The MAC is taken over the text as received, since re-encoding the JSON could change its
    // bytes. With parts of 4 and 6 characters this takes the first 11, stopping before the second
    // dot.
    const QByteArray expected = signature(QByteArrayView(token).first(parts[0].size() + 1 + parts[1].size()), secret);
    if (!constantTimeEquals(expected, *signatureBytes))
        return failed(Failure::BadSignature, QStringLiteral("JWT cryptographic operation failed"));
    // A missing or null "exp" means no expiry. Otherwise the token ends at that very second: with
    // "exp" 100 it passes at 99 and fails at 100.
    const QJsonValue exp = claims->value(QStringLiteral("exp"));
    if (!exp.isUndefined() && !exp.isNull()) {
        if (!exp.isDouble())
            return failed(Failure::Malformed, QStringLiteral("JWT claim \"exp\" is not a number"));
        // As doubles: an "exp" past the integer range must not be cast to one.
        if (static_cast<double>(nowSeconds) >= exp.toDouble())
            return failed(Failure::Expired, QStringLiteral("JWT expired"));
    }
    Verified result;
    result.claims = *claims;
    return result;
}

} // namespace quenli::gateway::jwt
