/*
 * Maps a reaction row to and from JSON, filling in the message table when the row does not name
 * one.
 */
#include "models/message_reaction.h"

#include "core/json_row.h"

namespace quenli::models {

MessageReaction MessageReaction::fromJson(const QJsonObject &object)
{
    const core::JsonRow row(object);
    MessageReaction reaction;
    reaction.id = row.req<QString>(u"id");
    reaction.messageId = row.req<QString>(u"message_id");
    // The default is stored in the field and toJson writes it out, so a row read without this key
    // gains "message_table": "messages" when written back.
    reaction.messageTable = row.get<QString>(u"message_table", QStringLiteral("messages"));
    reaction.userId = row.req<QString>(u"user_id");
    reaction.emoji = row.req<QString>(u"emoji");
    reaction.createdAt = row.req<core::UtcTime>(u"created_at");
    return reaction;
}

QJsonObject MessageReaction::toJson() const
{
    return QJsonObject {
        { QLatin1String("id"), id },
        { QLatin1String("message_id"), messageId },
        { QLatin1String("message_table"), messageTable },
        { QLatin1String("user_id"), userId },
        { QLatin1String("emoji"), emoji },
        { QLatin1String("created_at"), createdAt.toIso() },
    };
}

} // namespace quenli::models
