#pragma once

#include "core/clock.h"

#include <QWidget>

#include <functional>

class QTimer;
class QVariantAnimation;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::dashboard {

/// The drag handle between two panels: a 7-pixel strip with a 5-pixel bar
/// that lights up a moment after the pointer rests on it and while it is
/// dragged. Reports each horizontal drag step and the drag's end.
class ResizeHandle final : public QWidget {
    Q_OBJECT
public:
    ResizeHandle(config::ThemeManager &theme, const core::Timings &timings, std::function<void(double)> onDrag,
        std::function<void()> onDragEnd, QWidget *parent = nullptr);

    static constexpr int kWidth = 7;
    static constexpr int kBarWidth = 5;

    bool isHovering() const { return m_hovering; }
    bool isDragging() const { return m_dragging; }
    bool isHighlighted() const { return m_highlighted; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setHighlighted(bool highlighted);

    config::ThemeManager &m_theme;
    std::function<void(double)> m_onDrag;
    std::function<void()> m_onDragEnd;
    QTimer *m_hoverDelay;
    QVariantAnimation *m_fade;
    double m_barOpacity = 0;
    bool m_hovering = false;
    bool m_dragging = false;
    bool m_highlighted = false;
    bool m_pressed = false;
    double m_lastX = 0;
};

} // namespace quenli::ui::dashboard
