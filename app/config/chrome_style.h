#pragma once

#include <QString>

namespace quenli::config {

struct Theme;

/// The style sheet of what the toolkit would draw in its own colours:
/// tooltips (the panel colour with a thin border, not the desktop's yellow)
/// and scroll bars (a thin rounded handle on a clear track, no arrows). Set
/// on the window's root, it reaches every scroll bar and tooltip below.
QString chromeStyleSheet(const Theme &theme);

} // namespace quenli::config
