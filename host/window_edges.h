#pragma once

#include <QCursor>
#include <QRect>

namespace quenli::host {

/// How close to a frameless window's border the pointer resizes it.
inline constexpr int kResizeBorder = 6;

/// The edges (none, one, or two for a corner) of a window of `size` that a
/// pointer at `position` (window coordinates) grabs.
Qt::Edges edgesAt(QSize size, QPoint position, int border = kResizeBorder);

/// The resize cursor of `edges`.
Qt::CursorShape cursorFor(Qt::Edges edges);

/// `start` with `edges` moved by `delta`, never smaller than `minimum`: the
/// opposite edges stay where they are.
QRect resizedGeometry(QRect start, Qt::Edges edges, QPoint delta, QSize minimum);

} // namespace quenli::host
