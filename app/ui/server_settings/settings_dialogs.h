#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {
class OverlayLayer;
}

namespace quenli::ui::server_settings {

/// "Rename Server", the field filled with `current`: the trimmed text, or none.
[[nodiscard]] QCoro::Task<std::optional<QString>> askServerName(
    kit::OverlayLayer &layer, config::ThemeManager &theme, QString current);
/// "Create Role": the trimmed name, or none.
[[nodiscard]] QCoro::Task<std::optional<QString>> askRoleName(kit::OverlayLayer &layer, config::ThemeManager &theme);
/// "Delete Role": true only when confirmed.
[[nodiscard]] QCoro::Task<bool> askDeleteRole(kit::OverlayLayer &layer, config::ThemeManager &theme, QString roleName);

/// "Unban User": true only when confirmed; lifting a ban is not dangerous, so its button is plain.
[[nodiscard]] QCoro::Task<bool> askUnban(kit::OverlayLayer &layer, config::ThemeManager &theme, QString name);

} // namespace quenli::ui::server_settings
