#pragma once

class QWidget;

namespace quenli::ui::kit {

/// Keeps the wheel of a value control (a combo box, a slider, a spin box)
/// for the page it stands in: over the control the wheel scrolls the page,
/// and changes the value only while the control has the keyboard focus. A
/// wheel no longer gives the control the focus either.
void guardWheel(QWidget *control);

} // namespace quenli::ui::kit
