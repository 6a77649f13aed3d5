/*
 * Turns mouse input on a narrow strip into horizontal drag steps and fades a highlight bar in and
 * out. Hovering lights the bar through a one-shot timer, dragging lights it at once, and both go
 * through setHighlighted(), which starts the fade. The bar goes dark only when the pointer is
 * neither over the strip nor dragging it.
 */
#include "ui/dashboard/resize_handle.h"

#include "config/theme_manager.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

namespace quenli::ui::dashboard {

ResizeHandle::ResizeHandle(config::ThemeManager &theme, const core::Timings &timings,
    std::function<void(double)> onDrag, std::function<void()> onDragEnd, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_onDrag(std::move(onDrag))
    , m_onDragEnd(std::move(onDragEnd))
    , m_hoverDelay(new QTimer(this))
    , m_fade(new QVariantAnimation(this))
{
    setFixedWidth(kWidth);
    setCursor(Qt::SplitHCursor);
    setAttribute(Qt::WA_Hover);
    m_hoverDelay->setSingleShot(true);
    m_hoverDelay->setInterval(timings.resizeHandleHover);
    connect(m_hoverDelay, &QTimer::timeout, this, [this] {
        if (m_hovering)
            setHighlighted(true);
    });
    m_fade->setDuration(int(timings.resizeHandleFade.count()));
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_barOpacity = value.toDouble();
        update();
    });
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
}

void ResizeHandle::setHighlighted(bool highlighted)
{
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    m_fade->stop();
    // Starts from the opacity reached so far, so a fade reversed at 0.4 runs from 0.4 back to 0
    // without a jump.
    m_fade->setStartValue(m_barOpacity);
    m_fade->setEndValue(highlighted ? 1.0 : 0.0);
    m_fade->start();
}

void ResizeHandle::enterEvent(QEnterEvent *)
{
    m_hovering = true;
    m_hoverDelay->start();
}

void ResizeHandle::leaveEvent(QEvent *)
{
    m_hovering = false;
    m_hoverDelay->stop();
    // A leave during a drag keeps the bar lit; the release then decides.
    if (!m_dragging)
        setHighlighted(false);
}

void ResizeHandle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    // Global, because the strip itself may move as the panels are resized, which would distort
    // local positions.
    m_lastX = event->globalPosition().x();
}

void ResizeHandle::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    const double x = event->globalPosition().x();
    const double delta = x - m_lastX;
    if (delta == 0)
        return;
    // Steps are relative to the last move: a press at 300 and moves to 304 and 301 report 4 and
    // -3.
    m_lastX = x;
    if (!m_dragging) {
        m_dragging = true;
        setHighlighted(true);
    }
    if (m_onDrag)
        m_onDrag(delta);
}

void ResizeHandle::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    // A press without horizontal movement was no drag, so no end is reported.
    if (!m_dragging)
        return;
    m_dragging = false;
    if (!m_hovering)
        setHighlighted(false);
    if (m_onDragEnd)
        m_onDragEnd();
}

void ResizeHandle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The panels' colour of the theme shown now, so that a switch of the
    // theme leaves no strip of the other one between the panels.
    p.fillRect(rect(), m_theme.current().extension.panelBackground);
    if (m_barOpacity <= 0)
        return;
    const QColor bar = config::withOpacity(m_theme.current().extension.accent, 0.5 * m_barOpacity);
    // The bar leaves 1 pixel free on each side, (7 - 5) / 2, and reaches half the accent's opacity
    // when fully lit.
    p.fillRect(QRectF((width() - kBarWidth) / 2.0, 0, kBarWidth, height()), bar);
}

} // namespace quenli::ui::dashboard
