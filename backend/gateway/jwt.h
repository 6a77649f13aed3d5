#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace quenli::gateway {

/// HS256 JSON Web Tokens.
namespace jwt {

/// Signs `claims` as a compact HS256 token.
QByteArray sign(const QJsonObject &claims, const QByteArray &secret);

enum class Failure { None, Malformed, BadSignature, Expired };

struct Verified {
    Failure failure = Failure::None;
    QJsonObject claims;
    QString message; // why it failed, safe to show (never the token)
    bool ok() const { return failure == Failure::None; }
};

/// Checks the structure, the algorithm (HS256 only), the signature in
/// constant time and, when present, "exp" against `nowSeconds`.
Verified verify(QByteArrayView token, const QByteArray &secret, qint64 nowSeconds);

} // namespace jwt
} // namespace quenli::gateway
