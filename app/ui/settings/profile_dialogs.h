#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::core {
class ErrorZone;
}

namespace quenli::ui::kit {
class OverlayLayer;
}

namespace quenli::ui::settings {

/// A row of the avatar sheet.
enum class AvatarAction { Upload, Remove };

/// The bottom sheet of the avatar: "Upload Photo" and, when `canRemove`,
/// a red "Remove Photo"; the row chosen, or none when dismissed.
[[nodiscard]] QCoro::Task<std::optional<AvatarAction>> askAvatarAction(
    kit::OverlayLayer &layer, config::ThemeManager &theme, bool canRemove);

/// "Remove Avatar" with a plain "Remove": true only when confirmed.
[[nodiscard]] QCoro::Task<bool> confirmAvatarRemoval(kit::OverlayLayer &layer, config::ThemeManager &theme);
/// "Delete Account" with a red "Delete": true only when confirmed.
[[nodiscard]] QCoro::Task<bool> confirmAccountDeletion(kit::OverlayLayer &layer, config::ThemeManager &theme);

/// "Change Password": the current password, then the new one twice, checked
/// in order on "Update"; then `update` runs with the current and the new one
/// and, once it succeeds, the dialog closes with true. Its failure (such as
/// "Incorrect password.") shows in the dialog, which stays open. "Cancel"
/// and a dismissal give false.
[[nodiscard]] QCoro::Task<bool> askPasswordChange(kit::OverlayLayer &layer, config::ThemeManager &theme,
    core::ErrorZone &zone, std::function<QCoro::Task<>(QString current, QString password)> update);

} // namespace quenli::ui::settings
