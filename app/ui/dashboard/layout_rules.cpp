#include "ui/dashboard/layout_rules.h"

#include <algorithm>

namespace quenli::ui::dashboard {

bool isWideLayout(double windowWidth)
{
    return windowWidth > kNarrowMaxWidth;
}

double drawerWidthFor(double windowWidth)
{
    return std::clamp(windowWidth * 0.85, kDrawerMinWidth, kDrawerMaxWidth);
}

double clampSidebarWidth(double width)
{
    return std::clamp(width, kSidebarMinWidth, kSidebarMaxWidth);
}

double membersMinWidth(bool hasPanels)
{
    return hasPanels ? kMembersMinWidthWithPanels : kMembersMinWidth;
}

double clampMembersWidth(double width, bool hasPanels)
{
    return std::clamp(width, membersMinWidth(hasPanels), kMembersMaxWidth);
}

double sidebarWidthAfterDrag(double width, double delta)
{
    return clampSidebarWidth(width + delta);
}

double membersWidthAfterDrag(double width, double delta, bool hasPanels)
{
    return clampMembersWidth(width - delta, hasPanels);
}

} // namespace quenli::ui::dashboard
