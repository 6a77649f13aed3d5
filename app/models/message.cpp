/*
 * Maps channel messages and direct messages to and from JSON. Each type handles its own id keys
 * and leaves content, attachments, reply, pin and creation time to shared templates, which work
 * because both structs use the same field names. The pin methods go through templates too,
 * returning changed copies and leaving the original as it was.
 */
#include "models/message.h"

#include "core/errors.h"
#include "core/json_row.h"
#include "models/json_write_p.h"

#include <QJsonArray>

namespace quenli::models {
namespace {

// None when the row has no attachment list, an empty list when it has an empty one;
// writeAttachments keeps the same distinction, so either form survives a round trip.
std::optional<QList<Attachment>> readAttachments(const core::JsonRow &row)
{
    const auto array = row.opt<QJsonArray>(u"attachments");
    if (!array)
        return std::nullopt;
    QList<Attachment> attachments;
    attachments.reserve(array->size());
    for (const QJsonValue &element : *array) {
        // Checked first because toObject would turn a string or number into an empty object, which
        // Attachment::fromJson would accept as an attachment with blank fields.
        if (!element.isObject())
            throw core::JsonTypeError(
                QStringLiteral("attachments"), QStringLiteral("has an element that is not an object"));
        attachments.append(Attachment::fromJson(element.toObject()));
    }
    return attachments;
}

QJsonValue writeAttachments(const std::optional<QList<Attachment>> &attachments)
{
    // None must become null here; falling through to the loop would write [] and change the row's
    // meaning.
    if (!attachments)
        return QJsonValue(QJsonValue::Null);
    QJsonArray array;
    for (const Attachment &attachment : *attachments)
        array.append(attachment.toJson());
    return array;
}

// The fields both message kinds share, read and written in one place.
template <class M> void readCommon(const core::JsonRow &row, M &message)
{
    message.content = row.opt<QString>(u"content");
    message.attachments = readAttachments(row);
    message.replyTo = row.opt<QString>(u"reply_to");
    message.pinnedAt = row.opt<core::UtcTime>(u"pinned_at");
    message.pinnedBy = row.opt<QString>(u"pinned_by");
    // The one shared field that is required; a row without it fails for both kinds of message.
    message.createdAt = row.req<core::UtcTime>(u"created_at");
}

// Adds to the object the caller has already filled with its id keys. A field added to readCommon
// needs its counterpart here, or it is lost when the message is written.
template <class M> void writeCommon(const M &message, QJsonObject &object)
{
    object.insert(QLatin1String("content"), detail::nullable(message.content));
    object.insert(QLatin1String("attachments"), writeAttachments(message.attachments));
    if (message.replyTo)
        object.insert(QLatin1String("reply_to"), *message.replyTo);
    if (message.pinnedAt)
        object.insert(QLatin1String("pinned_at"), message.pinnedAt->toIso());
    if (message.pinnedBy)
        object.insert(QLatin1String("pinned_by"), *message.pinnedBy);
    object.insert(QLatin1String("created_at"), message.createdAt.toIso());
}

// Takes the message by value, so the changes land on a copy. Time and user are set together, which
// keeps a pin from carrying the previous user's id.
template <class M> M pinned(M message, core::UtcTime at, const QString &by)
{
    message.pinnedAt = at;
    message.pinnedBy = by;
    return message;
}

template <class M> M unpinned(M message)
{
    // Both fields are cleared, so writeCommon then leaves out both pin keys.
    message.pinnedAt.reset();
    message.pinnedBy.reset();
    return message;
}

} // namespace

Message Message::fromJson(const QJsonObject &object)
{
    const core::JsonRow row(object);
    Message message;
    message.id = row.req<QString>(u"id");
    message.channelId = row.req<QString>(u"channel_id");
    message.userId = row.req<QString>(u"user_id");
    readCommon(row, message);
    return message;
}

QJsonObject Message::toJson() const
{
    QJsonObject object {
        { QLatin1String("id"), id },
        { QLatin1String("channel_id"), channelId },
        { QLatin1String("user_id"), userId },
    };
    writeCommon(*this, object);
    return object;
}

Message Message::withPin(core::UtcTime at, const QString &by) const
{
    return pinned(*this, at, by);
}

Message Message::withoutPin() const
{
    return unpinned(*this);
}

DirectMessage DirectMessage::fromJson(const QJsonObject &object)
{
    const core::JsonRow row(object);
    DirectMessage message;
    message.id = row.req<QString>(u"id");
    message.senderId = row.req<QString>(u"sender_id");
    message.recipientId = row.req<QString>(u"recipient_id");
    readCommon(row, message);
    return message;
}

QJsonObject DirectMessage::toJson() const
{
    QJsonObject object {
        { QLatin1String("id"), id },
        { QLatin1String("sender_id"), senderId },
        { QLatin1String("recipient_id"), recipientId },
    };
    writeCommon(*this, object);
    return object;
}

DirectMessage DirectMessage::withPin(core::UtcTime at, const QString &by) const
{
    return pinned(*this, at, by);
}

DirectMessage DirectMessage::withoutPin() const
{
    return unpinned(*this);
}

} // namespace quenli::models
