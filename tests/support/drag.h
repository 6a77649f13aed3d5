#pragma once

#include "support/window_input.h"

namespace quenli::testing {

/// Drags `row` by `dy` pixels in ten steps, pressing at `start` (its own
/// coordinates), through its top-level window as a hand on a mouse does:
/// whatever the pointer is over and whoever holds the grab gets each event.
inline void dragBy(QWidget *row, int dy, QPoint start = QPoint(40, 10))
{
    WindowInput input(row);
    const QPoint from = WindowInput::at(row, start);
    input.drag(from, from + QPoint(0, dy), 10);
}

} // namespace quenli::testing
