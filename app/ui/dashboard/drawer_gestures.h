#pragma once

#include <QList>
#include <QPointF>

#include <optional>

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

/// One press-drag-release of the pointer over the narrow layout's content:
/// when it becomes a horizontal drag (past the slop, more across than
/// down), the step of each move and the speed at release. Move times are
/// milliseconds from any fixed start.
class DrawerDragTracker {
public:
    static constexpr double kSlop = 8;

    void press(QPointF at);
    /// The horizontal step since the last move, once this is a drag.
    std::optional<double> move(QPointF at, qint64 ms);
    /// The horizontal speed over the last 100 ms (pixels per second), or
    /// none when the press never became a drag.
    std::optional<double> release();
    bool isPressed() const { return m_pressed; }

private:
    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_pressAt;
    double m_lastX = 0;
    QList<QPair<qint64, double>> m_samples;
};

} // namespace quenli::ui::dashboard
