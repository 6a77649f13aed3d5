#pragma once

#include "core/utc_time.h"

#include <QJsonObject>
#include <QString>

namespace quenli::models {

/// One row of "message_reactions".
struct MessageReaction {
    QString id;
    QString messageId;
    /// "messages" or "direct_messages": the table of the message reacted to.
    QString messageTable;
    QString userId;
    QString emoji;
    core::UtcTime createdAt;

    /// A row without "message_table" is a reaction on "messages".
    static MessageReaction fromJson(const QJsonObject &row);
    QJsonObject toJson() const;

    bool operator==(const MessageReaction &) const = default;
};

} // namespace quenli::models
