/*
 * Converts one attachment between its JSON object and the struct.
 */
#include "models/attachment.h"

#include "core/json_row.h"

namespace quenli::models {

Attachment Attachment::fromJson(const QJsonObject &object)
{
    const core::JsonRow row(object);
    Attachment attachment;
    // These three keys fall back to an empty string, so an attachment without them does not fail
    // the message holding it.
    attachment.path = row.get<QString>(u"path", QString());
    attachment.type = row.get<QString>(u"type", QString());
    attachment.filename = row.get<QString>(u"filename", QString());
    attachment.uploadedAt = row.opt<core::UtcTime>(u"uploaded_at");
    return attachment;
}

QJsonObject Attachment::toJson() const
{
    QJsonObject object {
        { QLatin1String("path"), path },
        { QLatin1String("type"), type },
        { QLatin1String("filename"), filename },
    };
    // Omitted rather than written as null when there is no time.
    if (uploadedAt)
        object.insert(QLatin1String("uploaded_at"), uploadedAt->toIso());
    return object;
}

} // namespace quenli::models
