#pragma once

#include "core/clock.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class QNetworkAccessManager;

namespace quenli::services {

/// The pictures of desktop notifications, kept as files in the temporary
/// folder across runs: downloaded avatars for an hour, drawn letters for good.
class NotificationImages {
public:
    NotificationImages(QNetworkAccessManager &network, const core::Clock &clock, QString tempDir);

    /// The avatar at `url` as a file, or none when it cannot be fetched.
    [[nodiscard]] QCoro::Task<std::optional<QString>> avatarFile(QString url);
    /// The first letter of `senderName`, upper-cased, drawn in a circle.
    std::optional<QString> letterFile(const QString &senderName);

    /// FNV-1a (64 bit) of the UTF-8 text in decimal: stable across runs.
    static QString stableHash(const QString &text);
    /// The file name part of a letter: letters and digits as they are,
    /// anything else as "u" and its code point in hex, so no name text can
    /// make a path of its own.
    static QString letterKey(const QString &letter);
    /// The upper-cased first character (code point) of a name, or empty.
    static QString firstLetter(const QString &name);

private:
    QNetworkAccessManager &m_network;
    const core::Clock &m_clock;
    QString m_tempDir;
};

} // namespace quenli::services
