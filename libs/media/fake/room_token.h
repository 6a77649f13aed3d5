#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quenli::media::fake {

/// Who a media room token admits, read from its claims.
struct RoomToken {
    QString identity;
    QString name;
    QString metadata;
    QString room;

    /// The claims of a JWT ("sub", "name", "metadata", "video.room"). With a
    /// secret the HS256 signature must match. Nothing for a malformed token,
    /// a wrong signature or one without identity or room.
    static std::optional<RoomToken> read(const QString &token, const QByteArray &secret = {});
};

} // namespace quenli::media::fake
