/*
 * Builds one voice participant from a row whose user object is nested under "users". It reads the
 * JSON object directly instead of through JsonRow, so a missing or mistyped value becomes empty,
 * none or false and does not reject the row.
 */
#include "models/voice_presence_entry.h"

namespace quenli::models {

namespace {

std::optional<QString> text(const QJsonObject &object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    if (value.isString() && !value.toString().isEmpty())
        return value.toString();
    return std::nullopt;
}

} // namespace

VoicePresenceEntry VoicePresenceEntry::fromRow(const QJsonObject &row)
{
    const QJsonObject user = row.value(QLatin1String("users")).toObject();
    VoicePresenceEntry entry;
    entry.userId = row.value(QLatin1String("user_id")).toString();
    // The helper treats empty text as absent, so a display_name of "" with the username "ana"
    // gives "ana".
    entry.username
        = text(user, QLatin1String("display_name")).value_or(text(user, QLatin1String("username")).value_or(QString()));
    entry.avatarPath = text(user, QLatin1String("avatar_path"));
    entry.muted = row.value(QLatin1String("muted")).toBool();
    entry.deafened = row.value(QLatin1String("deafened")).toBool();
    entry.cameraOn = row.value(QLatin1String("camera_on")).toBool();
    entry.screenSharing = row.value(QLatin1String("screen_sharing")).toBool();
    return entry;
}

} // namespace quenli::models
