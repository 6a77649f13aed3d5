/*
 * Paints the call and voice glyphs as vector shapes, fitted to a box and drawn in one colour.
 * paintVoiceGlyph() maps a centred square of the box to 24 by 24 units and sets a pen and an empty
 * brush; the helpers rely on that state and take the pen's colour where they fill a shape. Several
 * glyphs are put together from a shared base, such as slash() over the microphone. The phone in
 * Call and RingVolume comes from panels::paintIcon(), which works on the box itself and so has to
 * run outside the scaled grid.
 */
#include "ui/voice/voice_glyphs.h"

#include "ui/panels/icons.h"

#include <QPainter>
#include <QPainterPath>

namespace quenli::ui::voice {

namespace {

// Glyphs are drawn on a 24-unit grid scaled into the box.
void mic(QPainter &p)
{
    p.drawRoundedRect(QRectF(9, 2.5, 6, 11.5), 3, 3);
    // QPainter takes angles in sixteenths of a degree, counter-clockwise from three o'clock.
    // Starting at 180 and spanning 180 traces the lower half, which ends at y 18 where the stem
    // begins.
    p.drawArc(QRectF(5, 5, 14, 13), 180 * 16, 180 * 16);
    p.drawLine(QPointF(12, 18), QPointF(12, 21));
    p.drawLine(QPointF(8.5, 21), QPointF(15.5, 21));
}

void headset(QPainter &p)
{
    // The upper half of an ellipse centred on y 13, so its ends meet the short lines that start at
    // (4, 13) and (20, 13).
    p.drawArc(QRectF(4, 4, 16, 18), 0, 180 * 16);
    p.drawLine(QPointF(4, 13), QPointF(4, 16));
    p.drawLine(QPointF(20, 13), QPointF(20, 16));
    p.save();
    p.setBrush(p.pen().color());
    p.drawRoundedRect(QRectF(3, 13, 4, 7), 1.5, 1.5);
    p.drawRoundedRect(QRectF(17, 13, 4, 7), 1.5, 1.5);
    p.restore();
}

void camera(QPainter &p)
{
    p.drawRoundedRect(QRectF(2.5, 6.5, 12.5, 11), 2, 2);
    QPainterPath lens;
    // Starts at x 15, the right edge of the body (2.5 + 12.5), so the two shapes join.
    lens.moveTo(15, 10.5);
    lens.lineTo(21.5, 7);
    lens.lineTo(21.5, 17);
    lens.lineTo(15, 13.5);
    lens.closeSubpath();
    p.drawPath(lens);
}

void monitor(QPainter &p)
{
    p.drawRoundedRect(QRectF(2.5, 3.5, 19, 13), 1.5, 1.5);
    p.drawLine(QPointF(12, 16.5), QPointF(12, 20.5));
    p.drawLine(QPointF(8, 20.5), QPointF(16, 20.5));
}

void slash(QPainter &p)
{
    p.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
}

void signalBars(QPainter &p)
{
    p.save();
    // The brush takes the pen's colour before the pen is switched off, as a NoPen pen no longer
    // carries it. Without an outline the bars stay 3 wide and 2 apart; the 2 wide pen would add 1
    // on each side and close the gaps.
    p.setBrush(p.pen().color());
    p.setPen(Qt::NoPen);
    const double heights[] = { 5, 9, 13, 17 };
    // The bars share the base line y 20.5: the third one, 13 high, starts at x 13 and y 7.5.
    for (int i = 0; i < 4; ++i)
        p.drawRoundedRect(QRectF(3 + i * 5, 20.5 - heights[i], 3, heights[i]), 0.8, 0.8);
    p.restore();
}

void handsetDown(QPainter &p)
{
    QPainterPath path;
    path.moveTo(2.5, 15.5);
    // The curves do not reach their control points: the outer one peaks at y 8.75 and the inner
    // one below at 12.75, which leaves a handle 4 units thick in the middle.
    path.cubicTo(2.5, 6.5, 21.5, 6.5, 21.5, 15.5);
    path.lineTo(21.5, 16.5);
    path.lineTo(17, 17.5);
    path.lineTo(16, 13.5);
    path.cubicTo(13.5, 12.5, 10.5, 12.5, 8, 13.5);
    path.lineTo(7, 17.5);
    path.lineTo(2.5, 16.5);
    path.closeSubpath();
    p.save();
    p.setBrush(p.pen().color());
    p.drawPath(path);
    p.restore();
}

// Draws only the hollow cone, which ends at x 12.5; the callers add the waves or the cross to its
// right.
void speaker(QPainter &p)
{
    QPainterPath cone;
    cone.moveTo(3.5, 9.5);
    cone.lineTo(7.5, 9.5);
    cone.lineTo(12.5, 5);
    cone.lineTo(12.5, 19);
    cone.lineTo(7.5, 14.5);
    cone.lineTo(3.5, 14.5);
    cone.closeSubpath();
    p.drawPath(cone);
}

} // namespace

void paintVoiceGlyph(QPainter &p, VoiceGlyph glyph, const QRectF &box, const QColor &color)
{
    // Handled before the painter is scaled, since paintIcon() is given the box in the caller's
    // coordinates.
    if (glyph == VoiceGlyph::Call) {
        panels::paintIcon(p, panels::Icon::Phone, box, color);
        return;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The smaller side keeps the glyph undistorted. A box of 48 by 30 at the origin gives side 30,
    // scale 1.25 and a shift of 9 to the right.
    const double side = std::min(box.width(), box.height());
    p.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    p.scale(side / 24, side / 24);
    // The width is in grid units and scales along: 4 in a box of 48, 1.5 in a box of 18.
    QPen pen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case VoiceGlyph::Mic:
        mic(p);
        break;
    case VoiceGlyph::MicOff:
        mic(p);
        slash(p);
        break;
    case VoiceGlyph::Headset:
        headset(p);
        break;
    case VoiceGlyph::HeadsetOff:
        headset(p);
        slash(p);
        break;
    case VoiceGlyph::VideoCamera:
        camera(p);
        break;
    case VoiceGlyph::VideoCameraOff:
        camera(p);
        slash(p);
        break;
    case VoiceGlyph::ScreenShare:
        monitor(p);
        p.drawLine(QPointF(12, 13.5), QPointF(12, 7));
        p.drawLine(QPointF(9, 10), QPointF(12, 7));
        p.drawLine(QPointF(15, 10), QPointF(12, 7));
        break;
    case VoiceGlyph::StopScreenShare:
        monitor(p);
        p.drawLine(QPointF(9.5, 7.5), QPointF(14.5, 12.5));
        p.drawLine(QPointF(14.5, 7.5), QPointF(9.5, 12.5));
        break;
    case VoiceGlyph::Screen:
        monitor(p);
        break;
    case VoiceGlyph::RingVolume:
        // Undoes the grid transform, because the phone is placed in the lower left three quarters
        // of the real box. The transform is then set up again under a new save(), which pairs with
        // the restore() at the end.
        p.restore();
        p.save();
        panels::paintIcon(p, panels::Icon::Phone,
            QRectF(box.left(), box.top() + box.height() * 0.25, box.width() * 0.75, box.height() * 0.75), color);
        p.restore();
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(box.center().x() - side / 2, box.center().y() - side / 2);
        p.scale(side / 24, side / 24);
        p.setPen(pen);
        // Both quarter arcs are centred on (16, 8), with radii 6 and 3, and open to the upper
        // right.
        p.drawArc(QRectF(10, 2, 12, 12), 0, 90 * 16);
        p.drawArc(QRectF(13, 5, 6, 6), 0, 90 * 16);
        break;
    // Already drawn by the early return; the case keeps the switch covering every glyph.
    case VoiceGlyph::Call:
        break;
    case VoiceGlyph::CallEnd:
        handsetDown(p);
        break;
    case VoiceGlyph::Signal:
        signalBars(p);
        break;
    case VoiceGlyph::SignalOff:
        signalBars(p);
        slash(p);
        break;
    case VoiceGlyph::Close:
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case VoiceGlyph::Visibility: {
        QPainterPath eye;
        // The control points at y 2 and 22 pull the lids only to y 7 and 17, which leaves room for
        // the pupil of radius 3.
        eye.moveTo(2, 12);
        eye.quadTo(12, 2, 22, 12);
        eye.quadTo(12, 22, 2, 12);
        p.drawPath(eye);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        break;
    }
    case VoiceGlyph::GridView:
        // Two squares of 7.5 at 3.5 and 13 end at 20.5, so the margin is 3.5 on every side.
        for (const double x : { 3.5, 13.0 }) {
            for (const double y : { 3.5, 13.0 })
                p.drawRoundedRect(QRectF(x, y, 7.5, 7.5), 1, 1);
        }
        break;
    case VoiceGlyph::FeaturedVideo:
        p.drawRoundedRect(QRectF(2.5, 4.5, 19, 15), 1.5, 1.5);
        p.save();
        p.setBrush(pen.color());
        p.drawRect(QRectF(5.5, 7.5, 8, 6));
        p.restore();
        break;
    case VoiceGlyph::Tune:
        for (int i = 0; i < 3; ++i) {
            const double y = 6 + i * 6;
            // The middle knob sits right and the outer two left, on lines at y 6, 12 and 18.
            const double knob = i == 1 ? 16 : 8;
            p.drawLine(QPointF(3, y), QPointF(21, y));
            p.save();
            p.setBrush(pen.color());
            p.drawEllipse(QPointF(knob, y), 2, 2);
            p.restore();
        }
        break;
    case VoiceGlyph::DropDown: {
        QPainterPath arrow;
        arrow.moveTo(7, 10);
        arrow.lineTo(17, 10);
        arrow.lineTo(12, 15);
        arrow.closeSubpath();
        p.setBrush(pen.color());
        p.drawPath(arrow);
        break;
    }
    case VoiceGlyph::Speaker:
        speaker(p);
        // From -60 over 120 degrees, each wave is symmetric about three o'clock and faces away
        // from the cone.
        p.drawArc(QRectF(10, 8, 8, 8), -60 * 16, 120 * 16);
        p.drawArc(QRectF(8, 4.5, 14, 15), -60 * 16, 120 * 16);
        break;
    case VoiceGlyph::SpeakerOff:
        speaker(p);
        p.drawLine(QPointF(15.5, 9.5), QPointF(20.5, 14.5));
        p.drawLine(QPointF(20.5, 9.5), QPointF(15.5, 14.5));
        break;
    case VoiceGlyph::Replay: {
        // Runs counter-clockwise from twelve to three o'clock, leaving the upper right quarter
        // open. The arrow head sits at the start, on (12, 4), and points left.
        p.drawArc(QRectF(4, 4, 16, 16), 90 * 16, 270 * 16);
        QPainterPath head;
        head.moveTo(12, 1);
        head.lineTo(12, 7);
        head.lineTo(8, 4);
        head.closeSubpath();
        p.setBrush(pen.color());
        p.drawPath(head);
        break;
    }
    case VoiceGlyph::Person:
        p.drawEllipse(QPointF(12, 8), 4, 4);
        p.drawArc(QRectF(4, 14, 16, 14), 0, 180 * 16);
        break;
    }
    p.restore();
}

} // namespace quenli::ui::voice
