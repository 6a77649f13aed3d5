/*
 * Paints a filled box with a rounded border, for BoxWidget and for other code that has a painter.
 * The fill goes first and the border over it, side by side, each side made of a straight strip and
 * two half corners. A border with no alpha counts as width 0, which lets the fill reach the edge.
 */
#include "ui/kit/box_painter.h"

#include <QPainter>
#include <QPainterPath>

namespace quenli::ui::kit {
namespace {

/// One side's straight strip between its corners and the two arcs, 45 degrees
/// each, that start its corners; the next side draws the rest of each corner.
struct Side {
    QRectF strip;
    QRectF firstArc;
    // Angles in degrees, counter-clockwise from three o'clock; drawArc takes sixteenths of a
    // degree, hence the factor 16 there.
    int firstStart, firstSpan;
    QRectF secondArc;
    int secondStart, secondSpan;
};

} // namespace

void paintBox(QPainter &painter, const QRect &rect, const BoxLook &look)
{
    const qreal w = look.border.alpha() ? look.borderWidth : 0;
    // Corners too big for the box are square, as the sheets have it.
    const qreal r = 2 * look.radius > std::min(rect.width(), rect.height()) ? 0 : look.radius;
    const QRectF box(rect);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (look.fill.alpha()) {
        // Stops the fill under the middle of the border, so its soft edge cannot show outside. The
        // corner radius shrinks by the same half width.
        const QRectF inside = box.adjusted(w / 2, w / 2, -w / 2, -w / 2);
        if (r > 0) {
            QPainterPath path;
            path.addRoundedRect(inside, r - w / 2, r - w / 2);
            painter.fillPath(path, look.fill);
        } else {
            painter.fillRect(box, look.fill);
        }
    }
    if (w > 0) {
        const qreal left = box.left(), top = box.top(), right = box.left() + box.width(),
                    bottom = box.top() + box.height();
        // Diameter of the pen's centre line: radius 4 and width 1 give 7, and the half pen width
        // outside it restores the outer radius of 4.
        const qreal d = 2 * r - w;
        // Bottom, left, right, top. Neighbours meet halfway round a corner: at the lower left the
        // bottom side runs from -90 to -135 and the left side from 180 to 225, the same angle.
        const Side sides[] = {
            { QRectF(left + r, bottom - w, box.width() - 2 * r, w), QRectF(left + w / 2, bottom - 2 * r + w / 2, d, d),
                -90, -45, QRectF(right - 2 * r + w / 2, bottom - 2 * r + w / 2, d, d), -90, 45 },
            { QRectF(left, top + r, w, box.height() - 2 * r), QRectF(left + w / 2, top + w / 2, d, d), 135, 45,
                QRectF(left + w / 2, bottom - 2 * r + w / 2, d, d), 180, 45 },
            { QRectF(right - w, top + r, w, box.height() - 2 * r), QRectF(right - 2 * r + w / 2, top + w / 2, d, d), 45,
                -45, QRectF(right - 2 * r + w / 2, bottom - 2 * r + w / 2, d, d), 315, 45 },
            { QRectF(left + r, top, box.width() - 2 * r, w), QRectF(left + w / 2, top + w / 2, d, d), 135, -45,
                QRectF(right - 2 * r + w / 2, top + w / 2, d, d), 45, 45 },
        };
        // Square caps carry each arc slightly past its end, so no gap shows where two halves meet.
        QPen pen(look.border, w, Qt::SolidLine, Qt::SquareCap);
        for (const Side &side : sides) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(look.border);
            painter.drawRect(side.strip);
            if (r > 0) {
                painter.setPen(pen);
                painter.setBrush(Qt::NoBrush);
                painter.drawArc(side.firstArc, side.firstStart * 16, side.firstSpan * 16);
                painter.drawArc(side.secondArc, side.secondStart * 16, side.secondSpan * 16);
            }
        }
    }
    painter.restore();
}

BoxWidget::BoxWidget(QWidget *parent)
    : QWidget(parent)
{
}

void BoxWidget::setLook(const BoxLook &look)
{
    if (look == m_look)
        return;
    m_look = look;
    update();
}

void BoxWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintBox(painter, rect(), m_look);
}

} // namespace quenli::ui::kit
