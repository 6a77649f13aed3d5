/*
 * Derives the layout choice and the sidebar drawer's width from the window width alone.
 */
#include "ui/dashboard/layout_rules.h"

#include <algorithm>

namespace quenli::ui::dashboard {

bool isWideLayout(double windowWidth)
{
    return windowWidth > kNarrowMaxWidth;
}

double drawerWidthFor(double windowWidth)
{
    // A width of 320 gives 272, raised to 304; 400 gives 340; 600 gives 510, cut to 400.
    return std::clamp(windowWidth * 0.85, kDrawerMinWidth, kDrawerMaxWidth);
}

} // namespace quenli::ui::dashboard
