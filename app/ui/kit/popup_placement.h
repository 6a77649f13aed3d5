#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace quenli::ui::kit {

/// Where a popup of `size` opened at `at` stands inside `bounds` (all in
/// the same coordinates): at `at` when it fits, else moved back inside by
/// no more than it overhangs; a popup larger than the bounds keeps their
/// top-left corner.
QPoint placeInside(QPoint at, QSize size, const QRect &bounds);
QRect placeInside(const QRect &wanted, const QRect &bounds);

/// The room a popup opened from `anchor` may take, in global coordinates:
/// the anchor's window, and of it what the window's screen shows.
QRect popupBounds(const QWidget *anchor);

/// Moves the shown top-level `popup` back inside the room of `anchor`, at
/// its real size (which a style or the window system may have changed
/// from its size hint).
void keepPopupInside(QWidget *popup, const QWidget *anchor);

/// Keeps the floating `card` (a child widget raised over a page) `gap`
/// pixels under `anchor`, as wide as it and `height` high, moved inside the
/// page; again whenever the page is resized or laid out or the field's
/// containers move, so the card follows its field.
void floatUnder(QWidget *card, const QWidget *anchor, int height, int gap = 4);

/// Hides and deletes a floating card (a child widget raised over a page)
/// so that nothing of it stays drawn, its drop shadow included.
void removeFloating(QWidget *card);

} // namespace quenli::ui::kit
