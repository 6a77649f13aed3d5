#pragma once

class QWidget;

namespace quenli::ui::kit {

/// Shows `widget`'s tooltip centred above it, 4 pixels clear, instead of
/// under the pointer where it would cover the neighbouring entry; below it
/// only when the screen has no room above.
void placeToolTipAbove(QWidget *widget);

} // namespace quenli::ui::kit
