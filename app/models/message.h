#pragma once

#include "core/utc_time.h"
#include "models/attachment.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace quenli::models {

/// One row of "messages".
struct Message {
    QString id;
    QString channelId;
    /// Users id of the author.
    QString userId;
    std::optional<QString> content;
    /// None and an empty list are different rows ("attachments": null versus []).
    std::optional<QList<Attachment>> attachments;
    std::optional<QString> replyTo;
    std::optional<core::UtcTime> pinnedAt;
    std::optional<QString> pinnedBy;
    core::UtcTime createdAt;

    /// An "attachments" element that is not an object fails the whole row.
    static Message fromJson(const QJsonObject &row);
    /// "content" and "attachments" always (null when none); reply and pin keys only when set.
    QJsonObject toJson() const;

    /// A copy pinned at `at` by `by`, replacing any earlier pin.
    Message withPin(core::UtcTime at, const QString &by) const;
    /// A copy with no pin.
    Message withoutPin() const;

    bool operator==(const Message &) const = default;
};

/// One row of "direct_messages".
struct DirectMessage {
    QString id;
    QString senderId;
    QString recipientId;
    std::optional<QString> content;
    std::optional<QList<Attachment>> attachments;
    std::optional<QString> replyTo;
    std::optional<core::UtcTime> pinnedAt;
    std::optional<QString> pinnedBy;
    core::UtcTime createdAt;

    static DirectMessage fromJson(const QJsonObject &row);
    QJsonObject toJson() const;

    DirectMessage withPin(core::UtcTime at, const QString &by) const;
    DirectMessage withoutPin() const;

    bool operator==(const DirectMessage &) const = default;
};

} // namespace quenli::models
