/*
 * Paints a rounded, tinted box behind whatever stands in it.
 */
#include "ui/kit/tinted_box.h"

#include <QPainter>

namespace quenli::ui::kit {

TintedBox::TintedBox(QColor fill, QColor border, int radius, QWidget *parent)
    : QWidget(parent)
    , m_fill(std::move(fill))
    , m_border(std::move(border))
    , m_radius(radius)
{
}

void TintedBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A fully transparent border means no outline at all.
    p.setPen(m_border.alpha() ? QPen(m_border, 1) : QPen(Qt::NoPen));
    p.setBrush(m_fill);
    // Half a pixel inwards, the one-pixel outline falls wholly inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
}

} // namespace quenli::ui::kit
