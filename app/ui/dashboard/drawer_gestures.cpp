/*
 * Turns pointer movement into drawer movement without touching a widget. DrawerDragTracker tells
 * when a press becomes a horizontal drag and gives the distance of each move and the speed at
 * release; drawerDragUpdate and drawerDragEnd turn such values into new positions and a choice to
 * open or close.
 */
#include "ui/dashboard/drawer_gestures.h"

#include "ui/dashboard/layout_rules.h"

#include <algorithm>
#include <cmath>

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
    // A drawer already showing keeps the drag unless the other is animating. With a drawerWidth of
    // 300, a delta of 60 takes the sidebar from 0.5 to 0.7.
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
        // A slow release goes by position, a fast one by direction: 0.4 at 400 opens, 0.9 at -250
        // closes.
        const bool open = velocity >= -200 && (drawers.sidebar > 0.5 || velocity > 300);
        end.sidebar = open ? DrawerSettle::Open : DrawerSettle::Close;
    }
    if (drawers.members > 0) {
        // Mirrored, since this drawer opens leftwards: 0.4 at -400 opens, 0.9 at 250 closes.
        const bool close = velocity > 200 || (drawers.members <= 0.5 && velocity >= -300);
        end.members = close ? DrawerSettle::Close : DrawerSettle::Open;
    }
    return end;
}

void DrawerDragTracker::press(QPointF at)
{
    m_pressed = true;
    m_dragging = false;
    m_pressAt = at;
    m_lastX = at.x();
    m_samples.clear();
}

std::optional<double> DrawerDragTracker::move(QPointF at, qint64 ms)
{
    if (!m_pressed)
        return std::nullopt;
    if (!m_dragging) {
        const QPointF moved = at - m_pressAt;
        // m_lastX still holds the press position here, so the first delta covers the whole way
        // since the press.
        if (std::abs(moved.x()) < kSlop || std::abs(moved.x()) < std::abs(moved.y()))
            return std::nullopt;
        m_dragging = true;
    }
    const double delta = at.x() - m_lastX;
    m_lastX = at.x();
    m_samples.append({ ms, at.x() });
    while (m_samples.size() > 2 && ms - m_samples.first().first > 100)
        m_samples.removeFirst();
    return delta;
}

std::optional<double> DrawerDragTracker::release()
{
    const bool dragged = m_pressed && m_dragging;
    m_pressed = false;
    m_dragging = false;
    if (!dragged)
        return std::nullopt;
    // Zero, not nullopt, so that a short drag still counts as one.
    if (m_samples.size() < 2)
        return 0.0;
    const auto &first = m_samples.first();
    const auto &last = m_samples.last();
    const qint64 span = last.first - first.first;
    // Moving 30 in 60 ms gives 500 per second; equal times would divide by zero.
    return span > 0 ? (last.second - first.second) * 1000.0 / double(span) : 0.0;
}

} // namespace quenli::ui::dashboard
