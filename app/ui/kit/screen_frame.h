#pragma once

class QPainter;
class QRect;

namespace quenli::config {
struct Theme;
}

namespace quenli::ui::kit {

/// The backdrop of a full-window screen: the surface, clipped to rounded corners
/// when the screen floats as a dialog, and the thin rule under its header. The
/// clip stays set so the caller can paint more inside the same outline.
void paintScreenFrame(QPainter &p, const QRect &rect, const config::Theme &theme, bool rounded, int headerHeight);

} // namespace quenli::ui::kit
