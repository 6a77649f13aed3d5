/*
 * Reads an invite row and answers the expiry question for the current system time, leaving the
 * comparison itself to the overload that takes a time.
 */
#include "models/server_invite.h"

#include "core/clock.h"
#include "core/json_row.h"

namespace quenli::models {

ServerInvite ServerInvite::fromJson(const QJsonObject &object)
{
    const core::JsonRow row(object);
    ServerInvite invite;
    invite.id = row.req<QString>(u"id");
    invite.serverId = row.req<QString>(u"server_id");
    invite.code = row.req<QString>(u"code");
    row.req<QString>(u"created_by");
    row.req<core::UtcTime>(u"created_at");
    invite.expiresAt = row.opt<core::UtcTime>(u"expires_at");
    invite.recipientId = row.opt<QString>(u"recipient_id");
    return invite;
}

bool ServerInvite::isExpired() const
{
    // Every call takes a fresh time, so two calls around the expiry can differ; pass one time to
    // the overload where answers must agree.
    return isExpired(core::SystemClock().now());
}

} // namespace quenli::models
