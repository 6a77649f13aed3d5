/*
 * Converts a role between its JSON row and the struct, and turns the stored colour text into a
 * colour to paint with. Both directions spell out the same column names, so a key changed in one
 * must change in the other. The colour stays raw text until displayColor parses it, so odd colour
 * text never stops a row from loading.
 */
#include "models/role.h"

#include "core/json_row.h"
#include "models/json_write_p.h"

namespace quenli::models {

Role Role::fromJson(const QJsonObject &object)
{
    const core::JsonRow row(object);
    Role role;
    role.id = row.req<QString>(u"id");
    role.serverId = row.req<QString>(u"server_id");
    role.name = row.req<QString>(u"name");
    role.color = row.opt<QString>(u"color");
    role.icon = row.opt<QString>(u"icon");
    role.permissions = row.req<qint64>(u"permissions");
    role.isDefault = row.req<bool>(u"is_default");
    role.createdAt = row.req<core::UtcTime>(u"created_at");
    return role;
}

QJsonObject Role::toJson() const
{
    return QJsonObject {
        { QLatin1String("id"), id },
        { QLatin1String("server_id"), serverId },
        { QLatin1String("name"), name },
        { QLatin1String("color"), detail::nullable(color) },
        { QLatin1String("icon"), detail::nullable(icon) },
        { QLatin1String("permissions"), permissions },
        { QLatin1String("is_default"), isDefault },
        { QLatin1String("created_at"), createdAt.toIso() },
    };
}

std::optional<QColor> Role::displayColor() const
{
    if (!color || color->isEmpty())
        return std::nullopt;
    QString digits = *color;
    const qsizetype hash = digits.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        digits.remove(hash, 1);
    if (digits.size() != 6)
        return std::nullopt;
    // toUInt ignores surrounding white space, so without this check a padded four-digit text would
    // pass as six digits.
    for (QChar c : std::as_const(digits)) {
        const char16_t u = c.unicode();
        const bool hex = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
        if (!hex)
            return std::nullopt;
    }
    // "#1A2B3C" parses to 0x1A2B3C and becomes 0xFF1A2B3C; without the top byte the colour would
    // be fully transparent.
    return QColor::fromRgba(0xFF000000u | digits.toUInt(nullptr, 16));
}

} // namespace quenli::models
