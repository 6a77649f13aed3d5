#pragma once

class QWidget;

namespace quenli::ui::kit {

/// A soft black shadow under `widget`, painted outside its box: `blur` and
/// the downward `offset` in pixels, its darkest part at `alpha` (0-255).
void addDropShadow(QWidget *widget, int blur, int offset, int alpha);

} // namespace quenli::ui::kit
