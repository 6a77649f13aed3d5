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

namespace quenli::ui::settings {

/// The emoji chooser of one quick-reaction slot, in a 420 × 520 dialog with
/// a close cross: the emoji chosen, or none when closed without one.
[[nodiscard]] QCoro::Task<std::optional<QString>> askQuickReaction(
    kit::OverlayLayer &layer, config::ThemeManager &theme);

} // namespace quenli::ui::settings
