#pragma once

#include "models/attachment.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace quenli::core {
class Clock;
}

namespace quenli::flows {

/// A picked file waiting in a composer until it is sent.
struct PendingFile {
    QByteArray bytes;
    /// The picked file's name, as shown and stored in the attachment record.
    QString name;
    /// "image" or "file".
    QString type;

    bool operator==(const PendingFile &) const = default;
};

/// "image" for the picture extensions png, jpg, jpeg, gif and webp (any
/// letter case), "file" for anything else.
QString attachmentTypeOf(const QString &fileName);

/// A file name fit to be the last part of an object name: letters, digits,
/// ".", "-" and "_" kept, anything else (separators, spaces, controls)
/// replaced by "_", no leading dot, at most 100 characters with the
/// extension kept; "file" when nothing is left.
QString objectFileName(const QString &fileName);

/// Upload times for object names: the clock's milliseconds, raised where
/// needed so that every stamp is later than the one before; two files of one
/// name stamped in the same millisecond get different names.
class UploadStamps {
public:
    explicit UploadStamps(const core::Clock &clock)
        : m_clock(clock)
    {
    }
    qint64 next();

private:
    const core::Clock &m_clock;
    qint64 m_last = 0;
};

/// Object names within the "messages" bucket.
QString channelFileObject(const QString &channelId, const QString &userId, qint64 millis, const QString &fileName);
QString directFileObject(const QString &userId, qint64 millis, const QString &fileName);

/// The record of a stored file as the message keeps it.
models::Attachment attachmentRecord(const QString &storedPath, const PendingFile &file);

/// A composer text that names a command: the name after the "/" and the
/// arguments joined by single spaces.
struct SlashText {
    QString command;
    QString args;
    /// "/" + command, then " " + args when there are any.
    QString text() const;
    bool operator==(const SlashText &) const = default;
};
/// The command in a trimmed text starting with "/"; none for a lone "/" or
/// "/" followed by white space.
std::optional<SlashText> slashTextOf(const QString &trimmed);

/// The stored message of a run command: the ":::slash" block with the
/// compact JSON object {"command", "args"} in that order.
QString slashMessageContent(const SlashText &slash);
/// The "extension-webhook" body of the event "slash_command".
QJsonObject slashCommandBody(const QString &serverId, const QString &extensionId, const SlashText &slash,
    const QString &channelId, const QString &userId);

/// What goes back into the input after a failed send: the unsent text,
/// then what was typed meanwhile on a line of its own.
QString restoredText(const QString &unsent, const QString &typedMeanwhile);

} // namespace quenli::flows
