#include "ui/dashboard/drawer_gestures.h"

#include "ui/dashboard/layout_rules.h"

#include <algorithm>

namespace quenli::ui::dashboard {

namespace {
double unit(double position)
{
    return std::clamp(position, 0.0, 1.0);
}
} // namespace

DrawerDragStep drawerDragUpdate(const DrawerPositions &drawers, double delta, double drawerWidth, bool serverSelected)
{
    DrawerDragStep step { drawers.sidebar, drawers.members, false };
    if (drawers.sidebar > 0 && !drawers.membersAnimating) {
        step.sidebar = unit(drawers.sidebar + delta / drawerWidth);
    } else if (drawers.members > 0 && !drawers.sidebarAnimating) {
        step.members = unit(drawers.members - delta / kMemberDrawerWidth);
    } else if (delta > 0) {
        step.clearFocus = drawers.sidebar == 0;
        step.sidebar = unit(drawers.sidebar + delta / drawerWidth);
    } else if (delta < 0 && serverSelected) {
        step.clearFocus = drawers.members == 0;
        step.members = unit(drawers.members - delta / kMemberDrawerWidth);
    }
    return step;
}

DrawerDragEnd drawerDragEnd(const DrawerPositions &drawers, double velocity)
{
    DrawerDragEnd end;
    if (drawers.sidebar > 0) {
        const bool open = velocity >= -200 && (drawers.sidebar > 0.5 || velocity > 300);
        end.sidebar = open ? DrawerSettle::Open : DrawerSettle::Close;
    }
    if (drawers.members > 0) {
        const bool close = velocity > 200 || (drawers.members <= 0.5 && velocity >= -300);
        end.members = close ? DrawerSettle::Close : DrawerSettle::Open;
    }
    return end;
}

} // namespace quenli::ui::dashboard
