/*
 * Flattens an installation row and the extension row nested in it into one struct. The ids, the
 * enabled flag and the update reason come from the outer row, the descriptive fields from the
 * nested one.
 */
#include "models/server_extension.h"

#include "core/json_row.h"

namespace quenli::models {

ServerExtension ServerExtension::fromJson(const QJsonObject &object)
{
    const core::JsonRow row(object);
    const core::JsonRow nested(row.get<QJsonObject>(u"extensions", {}));
    // The value is dropped; the read only makes a server_id of the wrong kind fail like the other
    // columns.
    row.opt<QString>(u"server_id");

    ServerExtension extension;
    extension.id = row.req<QString>(u"id");
    extension.extensionId = row.req<QString>(u"extension_id");
    extension.name = nested.get<QString>(u"name", QStringLiteral("Extension"));
    extension.iconUrl = nested.opt<QString>(u"icon_url");
    extension.description = nested.opt<QString>(u"description");
    extension.version = nested.opt<QString>(u"version");
    extension.permissions = nested.get<QStringList>(u"permissions", {});
    extension.webhookUrl = nested.opt<QString>(u"webhook_url");
    extension.enabled = row.get<bool>(u"enabled", true);
    extension.updateReason = row.opt<QString>(u"update_reason");
    extension.botDisplayName = nested.opt<QString>(u"bot_display_name");
    return extension;
}

} // namespace quenli::models
