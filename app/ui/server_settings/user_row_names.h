#pragma once

#include <QJsonObject>
#include <QString>

namespace quenli::ui::server_settings {

/// A nested "users" row's "display_name", else its "username", else
/// `fallback` (an absent or empty name counts as none).
QString shownNameOf(const QJsonObject &user, const QString &fallback);

} // namespace quenli::ui::server_settings
