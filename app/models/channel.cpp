/*
 * Maps channel and category rows to and from JSON. Reading goes through core::JsonRow, which
 * separates required keys from optional ones, and the channel type passes through the stored-name
 * functions in both directions. Writing emits the full set of keys, so an object from toJson can
 * be read again by the matching fromJson.
 */
#include "models/channel.h"

#include "core/json_row.h"
#include "models/json_write_p.h"

namespace quenli::models {

QString storedName(ChannelType type)
{
    return type == ChannelType::Voice ? QStringLiteral("voice") : QStringLiteral("text");
}

QString textForm(ChannelType type)
{
    return QStringLiteral("ChannelType.") + storedName(type);
}

// The comparison is case-sensitive, so "Voice" reads as Text. The original text is not kept: a
// channel read with an unknown type is written back as "text".
ChannelType channelTypeFromStored(const QString &text)
{
    return text == u"voice" ? ChannelType::Voice : ChannelType::Text;
}

Channel Channel::fromJson(const QJsonObject &object)
{
    const core::JsonRow row(object);
    Channel channel;
    channel.id = row.req<QString>(u"id");
    channel.serverId = row.req<QString>(u"server_id");
    channel.name = row.req<QString>(u"name");
    channel.type = channelTypeFromStored(row.req<QString>(u"type"));
    channel.description = row.opt<QString>(u"description");
    channel.categoryId = row.opt<QString>(u"category_id");
    channel.createdAt = row.req<core::UtcTime>(u"created_at");
    return channel;
}

QJsonObject Channel::toJson() const
{
    // A missing description or category is written as an explicit null, so the keys are present
    // for every channel.
    return QJsonObject {
        { QLatin1String("id"), id },
        { QLatin1String("server_id"), serverId },
        { QLatin1String("name"), name },
        { QLatin1String("type"), storedName(type) },
        { QLatin1String("description"), detail::nullable(description) },
        { QLatin1String("category_id"), detail::nullable(categoryId) },
        { QLatin1String("created_at"), createdAt.toIso() },
    };
}

ChannelCategory ChannelCategory::fromJson(const QJsonObject &object)
{
    const core::JsonRow row(object);
    ChannelCategory category;
    category.id = row.req<QString>(u"id");
    category.serverId = row.req<QString>(u"server_id");
    category.name = row.req<QString>(u"name");
    category.createdAt = row.req<core::UtcTime>(u"created_at");
    return category;
}

QJsonObject ChannelCategory::toJson() const
{
    return QJsonObject {
        { QLatin1String("id"), id },
        { QLatin1String("server_id"), serverId },
        { QLatin1String("name"), name },
        { QLatin1String("created_at"), createdAt.toIso() },
    };
}

} // namespace quenli::models
