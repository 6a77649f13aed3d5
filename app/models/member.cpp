/*
 * Maps a server membership row to and from JSON, with the same four keys in both directions.
 */
#include "models/member.h"

#include "core/json_row.h"

namespace quenli::models {

// All the keys are required, so a row lacking one throws and no partly filled member is returned.
Member Member::fromJson(const QJsonObject &object)
{
    const core::JsonRow row(object);
    Member member;
    member.id = row.req<QString>(u"id");
    member.serverId = row.req<QString>(u"server_id");
    member.userId = row.req<QString>(u"user_id");
    member.joinedAt = row.req<core::UtcTime>(u"joined_at");
    return member;
}

QJsonObject Member::toJson() const
{
    return QJsonObject {
        { QLatin1String("id"), id },
        { QLatin1String("server_id"), serverId },
        { QLatin1String("user_id"), userId },
        { QLatin1String("joined_at"), joinedAt.toIso() },
    };
}

} // namespace quenli::models
