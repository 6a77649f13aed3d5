#pragma once

namespace quenli::ui::dashboard {

/// The two drawers of the narrow layout: positions from 0 (closed) to 1 (open).
struct DrawerPositions {
    double sidebar = 0;
    double members = 0;
    bool sidebarAnimating = false;
    bool membersAnimating = false;

    bool operator==(const DrawerPositions &) const = default;
};

/// What one horizontal drag step does to the drawers.
struct DrawerDragStep {
    double sidebar = 0;
    double members = 0;
    /// A drawer starts to open from closed: the focused control gives up the keyboard.
    bool clearFocus = false;

    bool operator==(const DrawerDragStep &) const = default;
};

enum class DrawerSettle { Keep, Open, Close };

/// Where each drawer goes when the drag is let go.
struct DrawerDragEnd {
    DrawerSettle sidebar = DrawerSettle::Keep;
    DrawerSettle members = DrawerSettle::Keep;

    bool operator==(const DrawerDragEnd &) const = default;
};

/// One drag step of `delta` logical pixels (positive: to the right). An
/// open drawer follows the finger; otherwise a rightward drag pulls the
/// sidebar drawer out, a leftward one the member drawer (only with a server).
DrawerDragStep drawerDragUpdate(const DrawerPositions &drawers, double delta, double drawerWidth, bool serverSelected);

/// The release of a drag with horizontal speed `velocity` (pixels per second,
/// positive: to the right): flings decide, otherwise the nearer end.
DrawerDragEnd drawerDragEnd(const DrawerPositions &drawers, double velocity);

} // namespace quenli::ui::dashboard
