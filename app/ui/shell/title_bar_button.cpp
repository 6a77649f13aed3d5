/*
 * Paints a title bar button from three inputs: the glyph, the hover flag and the current theme.
 * The setters and event handlers only change state and request a repaint; paintEvent works out the
 * colours and geometry afresh each time, so a theme change needs no more than an update.
 */
#include "ui/shell/title_bar_button.h"

#include "config/theme_manager.h"

#include <QPainter>
#include <QPainterPath>

namespace quenli::ui::shell {

TitleBarButton::TitleBarButton(Glyph glyph, config::ThemeManager &theme, HoverStyle hover, QWidget *parent)
    : QAbstractButton(parent)
    , m_glyph(glyph)
    , m_theme(theme)
    , m_hover(std::move(hover))
{
    setFixedSize(46, 32);
    // A click on the title bar leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
}

void TitleBarButton::setGlyph(Glyph glyph)
{
    if (glyph == m_glyph)
        return;
    m_glyph = glyph;
    update();
}

int TitleBarButton::glyphSize() const
{
    return m_glyph == Glyph::Restore ? 14 : 16;
}

void TitleBarButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TitleBarButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TitleBarButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &roles = m_theme.current().extension;
    const HoverColours hover = m_hover(roles);
    if (m_hovered)
        p.fillRect(rect(), hover.background);
    const QColor icon = m_hovered && hover.icon.isValid() ? hover.icon : roles.mutedForeground;

    // Glyphs are drawn inside a box of the glyph size, centred, with thin strokes.
    const double s = glyphSize();
    // For a 16-pixel glyph the box starts at ((46 - 16) / 2, (32 - 16) / 2) = (15, 8).
    const QRectF box((width() - s) / 2.0, (height() - s) / 2.0, s, s);
    QPen pen(icon, 1.2);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // A fifth is left free on each side: a 16-pixel box loses 3.2 per side, leaving 9.6 for the
    // strokes.
    const double inset = s * 0.2;
    const QRectF inner = box.adjusted(inset, inset, -inset, -inset);
    switch (m_glyph) {
    case Glyph::Minimize:
        p.drawLine(QPointF(inner.left(), box.center().y()), QPointF(inner.right(), box.center().y()));
        break;
    case Glyph::Maximize:
        p.drawRect(inner);
        break;
    case Glyph::Restore: {
        // With s = 14 the inner box is 8.4 wide and the shift 2.1, so both squares measure 6.3.
        // The front one sits bottom left, the back one top right, and together they span the inner
        // box exactly.
        const double shift = s * 0.15;
        const QRectF front = inner.adjusted(0, shift, -shift, 0);
        const QRectF back = front.translated(shift, -shift);
        // The back square shows only where the front one does not cover it.
        QPainterPath outside;
        outside.addRect(QRectF(rect()));
        QPainterPath frontArea;
        // Grown by 0.6, half the pen width, so that the cut-out also covers the outer half of the
        // front square's stroke.
        frontArea.addRect(front.adjusted(-0.6, -0.6, 0.6, 0.6));
        p.save();
        p.setClipPath(outside.subtracted(frontArea));
        p.drawRect(back);
        // Drops the clip, which would otherwise cut away the front square as well.
        p.restore();
        p.drawRect(front);
        break;
    }
    case Glyph::Close:
        p.drawLine(inner.topLeft(), inner.bottomRight());
        p.drawLine(inner.topRight(), inner.bottomLeft());
        break;
    }
}

} // namespace quenli::ui::shell
