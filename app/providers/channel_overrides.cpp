/*
 * Turns a channel's raw override rows into allow and deny masks that are looked up by role id;
 * without rows the result is empty.
 */
#include "providers/channel_overrides.h"

#include "core/json_row.h"

namespace quenli::providers {

RoleOverrides overridesFromRows(const QList<QJsonObject> &rows)
{
    RoleOverrides overrides;
    for (const QJsonObject &object : rows) {
        const core::JsonRow row(object);
        OverrideEntry entry;
        entry.allow = row.get<qint64>(u"allow", 0);
        entry.deny = row.get<qint64>(u"deny", 0);
        overrides.insert(row.req<QString>(u"role_id"), entry);
    }
    return overrides;
}

} // namespace quenli::providers
