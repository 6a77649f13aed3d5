/*
 * Picks the first non-empty name of a user row; a value that is not a string reads as empty and is
 * passed over.
 */
#include "ui/server_settings/user_row_names.h"

namespace quenli::ui::server_settings {

QString shownNameOf(const QJsonObject &user, const QString &fallback)
{
    for (const QLatin1String key : { QLatin1String("display_name"), QLatin1String("username") }) {
        const QString name = user.value(key).toString();
        if (!name.isEmpty())
            return name;
    }
    return fallback;
}

} // namespace quenli::ui::server_settings
