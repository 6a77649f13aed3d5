/*
 * Draws small line symbols for message rows with plain QPainter calls, restoring the painter's
 * state afterwards.
 */
#include "ui/messages/row_glyphs.h"

#include <QPainter>

namespace quenli::ui::messages {

void paintRing(QPainter &p, QPointF centre, double radius, const QColor &colour)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 2));
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree and a negative span runs clockwise: from twelve o'clock
    // round to nine, leaving the upper left quarter open.
    p.drawArc(QRectF(centre.x() - radius, centre.y() - radius, radius * 2, radius * 2), 90 * 16, -270 * 16);
    p.restore();
}

void paintBrokenLink(QPainter &p, const QRectF &at, const QColor &colour)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const double w = at.width();
    const double h = at.height();
    // Two rounded links pulled apart, with a gap where they met.
    p.drawRoundedRect(QRectF(at.left(), at.top() + h * 0.3, w * 0.42, h * 0.4), h * 0.2, h * 0.2);
    // With a width of 20, the links cover 0 to 8.4 and 11.6 to 20, so the gap is 3.2.
    p.drawRoundedRect(QRectF(at.left() + w * 0.58, at.top() + h * 0.3, w * 0.42, h * 0.4), h * 0.2, h * 0.2);
    p.drawLine(QPointF(at.center().x(), at.top()), QPointF(at.center().x(), at.top() + h * 0.2));
    p.drawLine(QPointF(at.center().x(), at.bottom() - h * 0.2), QPointF(at.center().x(), at.bottom()));
    p.restore();
}

} // namespace quenli::ui::messages
