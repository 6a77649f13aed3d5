#pragma once

// The pane widths of the wide layout are the flow's: flows/pane_widths.h.

namespace quenli::ui::dashboard {

/// Windows up to this width (logical pixels) get the narrow layout.
inline constexpr double kNarrowMaxWidth = 768;
inline constexpr double kDrawerMinWidth = 304;
inline constexpr double kDrawerMaxWidth = 400;
/// The member drawer of the narrow layout, and the server panel in it.
inline constexpr double kMemberDrawerWidth = 240;
inline constexpr int kHeaderHeight = 48;

bool isWideLayout(double windowWidth);
/// The sidebar drawer of the narrow layout: 85 % of the window, within 304..400.
double drawerWidthFor(double windowWidth);

} // namespace quenli::ui::dashboard
