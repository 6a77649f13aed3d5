/*
 * Draws the interface's line icons from code, so they take any colour and scale to any size. Each
 * glyph is laid out on a unit square, which a helper maps onto the largest centred square of the
 * box. One rounded pen serves nearly all strokes, and shapes used by several glyphs are small
 * local functions called from the switch. The icon function runs the same painting on a
 * transparent pixmap.
 */
#include "ui/kit/nav_glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace quenli::ui::kit {

void paintNavGlyph(QPainter &p, NavGlyph glyph, const QRectF &box, const QColor &color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A box of 40 by 20 gives a square of 20 that starts 10 from the left, so glyphs are centred
    // and not stretched.
    const double s = std::min(box.width(), box.height());
    const QRectF r(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    // Runs from (0, 0) at the top left to (1, 1) at the bottom right, with y growing downwards.
    auto at = [&](double x, double y) { return QPointF(r.left() + x * s, r.top() + y * s); };
    // The stroke follows the size but stays at least 1.4 wide: a side of 24 gives about 2.2, and
    // below 15.4 the minimum applies. The round cap also makes each drawPoint below a dot as wide
    // as the stroke.
    p.setPen(QPen(color, std::max(1.4, s / 11), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    auto bell = [&] {
        QPainterPath path;
        path.moveTo(at(0.2, 0.72));
        path.quadTo(at(0.28, 0.6), at(0.28, 0.45));
        path.quadTo(at(0.3, 0.18), at(0.5, 0.16));
        path.quadTo(at(0.7, 0.18), at(0.72, 0.45));
        path.quadTo(at(0.72, 0.6), at(0.8, 0.72));
        path.closeSubpath();
        p.drawPath(path);
        // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. Starting at
        // 180 and sweeping 180 gives the lower half, here the clapper; starting at 0 gives the
        // upper half, used for shoulders.
        p.drawArc(QRectF(at(0.42, 0.74), at(0.58, 0.9)), 180 * 16, 180 * 16);
    };
    // Proportioned on the circle passed in, not on the whole square, so a smaller face keeps its
    // look.
    auto face = [&](QRectF box) {
        p.drawEllipse(box);
        const double w = box.width();
        const QPointF c = box.center();
        // From 200 to 340 degrees, an arc through the bottom: the smile.
        p.drawArc(QRectF(c.x() - w * 0.26, c.y() - w * 0.2, w * 0.52, w * 0.46), 200 * 16, 140 * 16);
        p.drawPoint(QPointF(c.x() - w * 0.17, c.y() - w * 0.12));
        p.drawPoint(QPointF(c.x() + w * 0.17, c.y() - w * 0.12));
    };
    auto pin = [&](bool filled) {
        QPainterPath head;
        head.moveTo(at(0.36, 0.14));
        head.lineTo(at(0.64, 0.14));
        head.lineTo(at(0.6, 0.42));
        head.lineTo(at(0.74, 0.58));
        head.lineTo(at(0.26, 0.58));
        head.lineTo(at(0.4, 0.42));
        head.closeSubpath();
        // Just the head is filled; the outline is drawn either way, so both pins have the same
        // size.
        if (filled)
            p.fillPath(head, color);
        p.drawPath(head);
        p.drawLine(at(0.5, 0.58), at(0.5, 0.88));
    };
    auto bin = [&] {
        p.drawLine(at(0.18, 0.24), at(0.82, 0.24));
        p.drawLine(at(0.4, 0.14), at(0.6, 0.14));
        // Left open at the top, where the lid's line closes it.
        p.drawPolyline(QList<QPointF> { at(0.26, 0.24), at(0.3, 0.86), at(0.7, 0.86), at(0.74, 0.24) });
    };
    auto arrowInto = [&](double fromX, double toX) {
        p.drawLine(at(fromX, 0.5), at(toX, 0.5));
        // The head's strokes run back from the tip against the direction of travel: from 0.12 to
        // 0.62 they end at 0.47.
        const double dir = toX > fromX ? -1 : 1;
        p.drawLine(at(toX, 0.5), at(toX + dir * 0.15, 0.35));
        p.drawLine(at(toX, 0.5), at(toX + dir * 0.15, 0.65));
    };
    switch (glyph) {
    case NavGlyph::Home: {
        QPainterPath path;
        path.moveTo(at(0.15, 0.48));
        path.lineTo(at(0.5, 0.16));
        path.lineTo(at(0.85, 0.48));
        p.drawPath(path);
        // The walls start at 0.4, where the roof's slope passes x 0.25, and the notch in the
        // middle is the door.
        p.drawPolyline(QList<QPointF> { at(0.25, 0.4), at(0.25, 0.85), at(0.42, 0.85), at(0.42, 0.62), at(0.58, 0.62),
            at(0.58, 0.85), at(0.75, 0.85), at(0.75, 0.4) });
        break;
    }
    case NavGlyph::Plus:
        p.drawLine(at(0.5, 0.18), at(0.5, 0.82));
        p.drawLine(at(0.18, 0.5), at(0.82, 0.5));
        break;
    case NavGlyph::Login:
        // The bracket is open on the left, where the arrow comes in.
        p.drawPolyline(QList<QPointF> { at(0.55, 0.15), at(0.85, 0.15), at(0.85, 0.85), at(0.55, 0.85) });
        arrowInto(0.12, 0.62);
        break;
    case NavGlyph::Logout:
        // The mirrored bracket is open on the right, and the arrow's tip ends outside it.
        p.drawPolyline(QList<QPointF> { at(0.45, 0.15), at(0.15, 0.15), at(0.15, 0.85), at(0.45, 0.85) });
        arrowInto(0.38, 0.88);
        break;
    case NavGlyph::Check:
        p.drawPolyline(QList<QPointF> { at(0.18, 0.52), at(0.4, 0.74), at(0.84, 0.28) });
        break;
    case NavGlyph::Bell:
        bell();
        break;
    case NavGlyph::BellOff:
        bell();
        p.drawLine(at(0.15, 0.12), at(0.88, 0.88));
        break;
    case NavGlyph::At:
        p.drawEllipse(QRectF(at(0.36, 0.36), at(0.64, 0.64)));
        // Starts 40 degrees below three o'clock and runs over the top and left to 280, which
        // leaves the gap at the lower right.
        p.drawArc(QRectF(at(0.14, 0.14), at(0.86, 0.86)), -40 * 16, 320 * 16);
        p.drawLine(at(0.64, 0.4), at(0.64, 0.6));
        // The lower half circle joins the stem at 0.64 to the outer ring at 0.86.
        p.drawArc(QRectF(at(0.64, 0.44), at(0.86, 0.66)), 180 * 16, 180 * 16);
        break;
    case NavGlyph::Gear: {
        p.drawEllipse(QRectF(at(0.36, 0.36), at(0.64, 0.64)));
        p.drawEllipse(QRectF(at(0.2, 0.2), at(0.8, 0.8)));
        for (int i = 0; i < 8; ++i) {
            // Saved and restored for each tooth, so every turn counts from upright; without it the
            // angles would add up to 0, 45, 135 and so on.
            p.save();
            p.translate(r.center());
            p.rotate(45.0 * i);
            p.drawLine(QPointF(0, -0.3 * s), QPointF(0, -0.42 * s));
            p.restore();
        }
        break;
    }
    case NavGlyph::PersonAdd:
        p.drawEllipse(QRectF(at(0.18, 0.14), at(0.46, 0.42)));
        // The rectangle reaches below the square, but its drawn upper half ends at 0.78.
        p.drawArc(QRectF(at(0.06, 0.52), at(0.58, 1.04)), 0, 180 * 16);
        p.drawLine(at(0.76, 0.3), at(0.76, 0.62));
        p.drawLine(at(0.6, 0.46), at(0.92, 0.46));
        break;
    case NavGlyph::PersonRemove:
        p.drawEllipse(QRectF(at(0.18, 0.14), at(0.46, 0.42)));
        p.drawArc(QRectF(at(0.06, 0.52), at(0.58, 1.04)), 0, 180 * 16);
        // The same figure as PersonAdd with the upright stroke left out, which turns the plus into
        // a minus.
        p.drawLine(at(0.6, 0.46), at(0.92, 0.46));
        break;
    case NavGlyph::Envelope:
        p.drawRoundedRect(QRectF(at(0.12, 0.24), at(0.88, 0.76)), s * 0.05, s * 0.05);
        p.drawPolyline(QList<QPointF> { at(0.14, 0.28), at(0.5, 0.54), at(0.86, 0.28) });
        break;
    case NavGlyph::SpeechBubble: {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(at(0.12, 0.16), at(0.88, 0.68)), s * 0.12, s * 0.12);
        p.drawPath(bubble);
        p.drawPolyline(QList<QPointF> { at(0.32, 0.68), at(0.24, 0.88), at(0.5, 0.68) });
        break;
    }
    case NavGlyph::MoreVertical:
        p.save();
        // Filled without an outline, since the stroke would thicken the dots; the inner save
        // brings the pen back afterwards.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        for (double y : { 0.22, 0.5, 0.78 })
            p.drawEllipse(at(0.5, y), s * 0.07, s * 0.07);
        p.restore();
        break;
    case NavGlyph::DeleteForever:
        bin();
        p.drawLine(at(0.4, 0.44), at(0.6, 0.66));
        p.drawLine(at(0.6, 0.44), at(0.4, 0.66));
        break;
    case NavGlyph::Copy:
        p.drawRoundedRect(QRectF(at(0.32, 0.3), at(0.84, 0.88)), s * 0.06, s * 0.06);
        // Of the rear sheet just the part not hidden by the front one is drawn, with both ends
        // stopping short of it.
        p.drawPolyline(QList<QPointF> { at(0.2, 0.7), at(0.16, 0.7), at(0.16, 0.12), at(0.66, 0.12), at(0.66, 0.18) });
        break;
    case NavGlyph::Search:
        p.drawEllipse(QRectF(at(0.14, 0.14), at(0.64, 0.64)));
        // The lens has its centre at 0.39 and a radius of 0.25, so its rim crosses the diagonal
        // near 0.57 and the handle starts just outside.
        p.drawLine(at(0.58, 0.58), at(0.86, 0.86));
        break;
    case NavGlyph::Cross:
        p.drawLine(at(0.24, 0.24), at(0.76, 0.76));
        p.drawLine(at(0.76, 0.24), at(0.24, 0.76));
        break;
    case NavGlyph::Info:
        p.drawEllipse(QRectF(at(0.12, 0.12), at(0.88, 0.88)));
        p.drawLine(at(0.5, 0.46), at(0.5, 0.7));
        p.drawPoint(at(0.5, 0.32));
        break;
    case NavGlyph::Shield: {
        QPainterPath path;
        path.moveTo(at(0.5, 0.1));
        path.lineTo(at(0.82, 0.22));
        path.quadTo(at(0.82, 0.72), at(0.5, 0.9));
        path.quadTo(at(0.18, 0.72), at(0.18, 0.22));
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case NavGlyph::People:
        p.drawEllipse(QRectF(at(0.2, 0.16), at(0.46, 0.42)));
        p.drawArc(QRectF(at(0.08, 0.52), at(0.58, 1.02)), 0, 180 * 16);
        p.drawEllipse(QRectF(at(0.58, 0.2), at(0.8, 0.42)));
        // Stops at 120 degrees, so the rear shoulder does not run into the person in front.
        p.drawArc(QRectF(at(0.56, 0.54), at(0.94, 0.92)), 0, 120 * 16);
        break;
    case NavGlyph::Block:
        p.drawEllipse(QRectF(at(0.14, 0.14), at(0.86, 0.86)));
        // The ends lie almost on the rim, which crosses the diagonal near 0.245.
        p.drawLine(at(0.25, 0.25), at(0.75, 0.75));
        break;
    case NavGlyph::Extension:
        p.drawRoundedRect(QRectF(at(0.16, 0.3), at(0.7, 0.84)), s * 0.05, s * 0.05);
        // Both knobs touch the square from outside, one on its top edge at 0.3, the next on its
        // right edge at 0.7.
        p.drawEllipse(QRectF(at(0.34, 0.12), at(0.52, 0.3)));
        p.drawEllipse(QRectF(at(0.7, 0.48), at(0.88, 0.66)));
        break;
    case NavGlyph::Image:
    case NavGlyph::HideImage:
        p.drawRoundedRect(QRectF(at(0.14, 0.18), at(0.86, 0.82)), s * 0.06, s * 0.06);
        p.drawPolyline(QList<QPointF> { at(0.2, 0.74), at(0.42, 0.5), at(0.58, 0.64), at(0.68, 0.56), at(0.8, 0.7) });
        p.drawEllipse(QRectF(at(0.6, 0.28), at(0.72, 0.4)));
        // Drawn last, so the strike crosses the finished picture.
        if (glyph == NavGlyph::HideImage)
            p.drawLine(at(0.1, 0.1), at(0.9, 0.9));
        break;
    case NavGlyph::DragHandle:
        for (double y : { 0.36, 0.5, 0.64 })
            p.drawLine(at(0.2, y), at(0.8, y));
        break;
    case NavGlyph::Replay:
        // Three quarters of a circle from the top over the left to three o'clock. The arrowhead
        // sits at the top end and points into the open quarter, so it reads as clockwise.
        p.drawArc(QRectF(at(0.18, 0.18), at(0.82, 0.82)), 90 * 16, 270 * 16);
        p.drawPolyline(QList<QPointF> { at(0.36, 0.06), at(0.52, 0.18), at(0.36, 0.3) });
        break;
    case NavGlyph::Reply: {
        QPainterPath path;
        path.moveTo(at(0.86, 0.8));
        path.quadTo(at(0.8, 0.42), at(0.2, 0.42));
        p.drawPath(path);
        p.drawPolyline(QList<QPointF> { at(0.4, 0.22), at(0.18, 0.42), at(0.4, 0.62) });
        break;
    }
    case NavGlyph::Edit:
        p.drawPolygon(QList<QPointF> { at(0.2, 0.8), at(0.24, 0.62), at(0.66, 0.2), at(0.8, 0.34), at(0.38, 0.76) });
        // Both ends lie on the long sides of the pencil, so the line marks off its end.
        p.drawLine(at(0.56, 0.3), at(0.7, 0.44));
        break;
    case NavGlyph::Trash:
        bin();
        p.drawLine(at(0.43, 0.4), at(0.43, 0.72));
        p.drawLine(at(0.57, 0.4), at(0.57, 0.72));
        break;
    case NavGlyph::AddReaction:
        // Smaller and moved to the lower left, which frees the corner for the plus.
        face(QRectF(at(0.1, 0.18), at(0.74, 0.82)));
        p.drawLine(at(0.84, 0.08), at(0.84, 0.34));
        p.drawLine(at(0.71, 0.21), at(0.97, 0.21));
        break;
    case NavGlyph::Smiley:
        face(QRectF(at(0.14, 0.14), at(0.86, 0.86)));
        break;
    case NavGlyph::Pin:
        pin(true);
        break;
    case NavGlyph::PinOutline:
        pin(false);
        break;
    case NavGlyph::NewFolder:
        // A polyline does not close itself, so the first point is repeated at the end.
        p.drawPolyline(QList<QPointF> { at(0.12, 0.8), at(0.12, 0.22), at(0.38, 0.22), at(0.46, 0.32), at(0.88, 0.32),
            at(0.88, 0.8), at(0.12, 0.8) });
        p.drawLine(at(0.5, 0.44), at(0.5, 0.7));
        p.drawLine(at(0.37, 0.57), at(0.63, 0.57));
        break;
    case NavGlyph::ArrowUp:
    case NavGlyph::ArrowDown: {
        const bool up = glyph == NavGlyph::ArrowUp;
        // The heights for down are those for up taken from 1, so the arrows mirror each other.
        const double tip = up ? 0.18 : 0.82;
        const double back = up ? 0.42 : 0.58;
        p.drawLine(at(0.5, 0.18), at(0.5, 0.82));
        p.drawPolyline(QList<QPointF> { at(0.26, back), at(0.5, tip), at(0.74, back) });
        break;
    }
    case NavGlyph::SwapArrows:
        // Two opposite arrows, one above the other.
        p.drawLine(at(0.2, 0.36), at(0.8, 0.36));
        p.drawPolyline(QList<QPointF> { at(0.64, 0.2), at(0.8, 0.36), at(0.64, 0.52) });
        p.drawLine(at(0.2, 0.64), at(0.8, 0.64));
        p.drawPolyline(QList<QPointF> { at(0.36, 0.48), at(0.2, 0.64), at(0.36, 0.8) });
        break;
    case NavGlyph::Lock:
        p.drawRoundedRect(QRectF(at(0.2, 0.44), at(0.8, 0.86)), s * 0.06, s * 0.06);
        // The upper half of this rectangle ends at 0.38, and two short legs carry the shackle down
        // to the body at 0.44.
        p.drawArc(QRectF(at(0.32, 0.14), at(0.68, 0.62)), 0, 180 * 16);
        p.drawLine(at(0.32, 0.38), at(0.32, 0.44));
        p.drawLine(at(0.68, 0.38), at(0.68, 0.44));
        break;
    case NavGlyph::ChevronRight:
        p.drawPolyline(QList<QPointF> { at(0.38, 0.22), at(0.66, 0.5), at(0.38, 0.78) });
        break;
    case NavGlyph::ChevronDown:
        p.drawPolyline(QList<QPointF> { at(0.22, 0.38), at(0.5, 0.66), at(0.78, 0.38) });
        break;
    case NavGlyph::Warning:
        p.drawPolygon(QList<QPointF> { at(0.5, 0.12), at(0.9, 0.84), at(0.1, 0.84) });
        p.drawLine(at(0.5, 0.38), at(0.5, 0.6));
        p.drawPoint(at(0.5, 0.72));
        break;
    case NavGlyph::Person:
        p.drawEllipse(QRectF(at(0.34, 0.12), at(0.66, 0.44)));
        p.drawArc(QRectF(at(0.18, 0.56), at(0.82, 1.1)), 0, 180 * 16);
        break;
    case NavGlyph::ThumbUp:
    case NavGlyph::ThumbDown: {
        p.save();
        if (glyph == NavGlyph::ThumbDown) {
            // The same hand, upside down.
            p.translate(r.center());
            // Between the two moves the centre is the origin, so the flip keeps the hand in its
            // square: a point at 0.84 lands at 0.16.
            p.scale(1, -1);
            p.translate(-r.center());
        }
        p.drawRect(QRectF(at(0.12, 0.44), at(0.26, 0.84)));
        // Starts and ends on the right edge of the cuff, which closes the outline.
        p.drawPolyline(QList<QPointF> { at(0.26, 0.46), at(0.44, 0.44), at(0.52, 0.14), at(0.62, 0.18), at(0.6, 0.4),
            at(0.84, 0.42), at(0.78, 0.84), at(0.26, 0.84) });
        p.restore();
        break;
    }
    case NavGlyph::CheckCircle:
        p.drawEllipse(QRectF(at(0.12, 0.12), at(0.88, 0.88)));
        p.drawPolyline(QList<QPointF> { at(0.32, 0.5), at(0.45, 0.63), at(0.68, 0.38) });
        break;
    case NavGlyph::Robot:
        p.drawRoundedRect(QRectF(at(0.18, 0.3), at(0.82, 0.84)), s * 0.08, s * 0.08);
        p.drawLine(at(0.5, 0.3), at(0.5, 0.16));
        p.drawPoint(at(0.5, 0.12));
        p.drawPoint(at(0.38, 0.52));
        p.drawPoint(at(0.62, 0.52));
        p.drawLine(at(0.4, 0.7), at(0.6, 0.7));
        break;
    }
    // Gives the caller back its own pen, brush and render hints.
    p.restore();
}

QIcon navGlyphIcon(NavGlyph glyph, const QColor &color, int side)
{
    // Twice the pixels at a ratio of 2: a side of 16 gives 32 by 32 pixels but is still painted in
    // coordinates from 0 to 16, which keeps it sharp on dense screens. The ratio has to be set
    // before the painter opens, as the painter takes its scale from it.
    QPixmap pixmap(side * 2, side * 2);
    pixmap.setDevicePixelRatio(2);
    // A new pixmap has undefined contents, so it must be cleared first.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    paintNavGlyph(p, glyph, QRectF(0, 0, side, side), color);
    // Ended before the pixmap is handed on, so the icon does not share it with an active painter.
    // The colour is now fixed in the pixels, and a change of theme needs a new icon.
    p.end();
    return QIcon(pixmap);
}

} // namespace quenli::ui::kit
