/*
 * Reads a server row into the struct and writes its plain columns back. A Server sent through
 * toJson and fromJson loses its three order lists, because toJson does not write them.
 */
#include "models/server.h"

#include "core/json_row.h"
#include "models/json_write_p.h"

namespace quenli::models {

Server Server::fromJson(const QJsonObject &object)
{
    const core::JsonRow row(object);
    Server server;
    server.id = row.req<QString>(u"id");
    server.name = row.req<QString>(u"name");
    server.iconUrl = row.opt<QString>(u"icon_url");
    server.ownerId = row.req<QString>(u"owner_id");
    server.createdAt = row.req<core::UtcTime>(u"created_at");
    // The lists have an empty default, so a row selected without these columns still loads; an
    // empty list therefore does not prove that the stored one is empty.
    server.channelOrder = row.get<QStringList>(u"channel_order", {});
    server.categoryOrder = row.get<QStringList>(u"category_order", {});
    server.roleOrder = row.get<QStringList>(u"role_order", {});
    return server;
}

QJsonObject Server::toJson() const
{
    return QJsonObject {
        { QLatin1String("id"), id },
        { QLatin1String("name"), name },
        { QLatin1String("icon_url"), detail::nullable(iconUrl) },
        { QLatin1String("owner_id"), ownerId },
        { QLatin1String("created_at"), createdAt.toIso() },
    };
}

} // namespace quenli::models
