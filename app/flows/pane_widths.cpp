#include "flows/pane_widths.h"

#include <algorithm>

namespace quenli::flows {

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

} // namespace quenli::flows
