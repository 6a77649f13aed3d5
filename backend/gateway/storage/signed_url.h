#pragma once

#include "gateway/storage/image_transform.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace quenli::gateway::storage {

/// Tokens of signed object addresses. They are signed with a key derived
/// from the project secret, so one can never pass as an API token.
class UrlSigner {
public:
    explicit UrlSigner(const QByteArray &projectSecret);

    QByteArray sign(const QString &bucket, const QString &key, std::optional<ImageTransform> transform,
        qint64 nowSeconds, qint64 expiresIn) const;

    enum class Failure { None, Invalid, Expired, WrongObject };
    struct Checked {
        Failure failure = Failure::None;
        std::optional<ImageTransform> transform;
    };
    /// Checks signature, expiry and that the token names this very object.
    Checked verify(QByteArrayView token, const QString &bucket, const QString &key, qint64 nowSeconds) const;

private:
    QByteArray m_key;
};

/// "/object/sign/<bucket>/<key>" with each key segment percent-encoded.
QString objectPath(const QString &route, const QString &bucket, const QString &key);

} // namespace quenli::gateway::storage
