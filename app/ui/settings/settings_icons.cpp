/*
 * Draws the settings icons as line art. paintSettingsIcon maps a unit square onto the largest
 * centred square in the given box, so each icon is written in fractions and scales with it, and
 * settingsIconPixmap runs the same code on a transparent pixmap. Arc angles follow QPainter:
 * sixteenths of a degree, zero at three o'clock, positive turning counterclockwise.
 */
#include "ui/settings/settings_icons.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quenli::ui::settings {

void paintSettingsIcon(QPainter &p, SettingsIcon icon, const QRectF &box, const QColor &color)
{
    // The pen, brush and render hint set below are undone at the end, so the caller's painter
    // state survives.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double s = std::min(box.width(), box.height());
    const QRectF r(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    // A box of 40 × 20 at the origin gives s = 20 and r from x 10 to 30, so at(0.5, 0.5) is (20,
    // 10).
    auto at = [&](double x, double y) { return QPointF(r.left() + x * s, r.top() + y * s); };
    // The stroke grows with the icon but not below 1.4: a side of 22 gives 2, while a side of 11
    // would give 1 and gets 1.4.
    p.setPen(QPen(color, std::max(1.4, s / 11), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    auto microphone = [&] {
        p.drawRoundedRect(QRectF(at(0.38, 0.1), at(0.62, 0.58)), s * 0.12, s * 0.12);
        // From 180° over another 180° is the lower half of the ellipse; its lowest point, y 0.72,
        // is where the stem starts.
        p.drawArc(QRectF(at(0.24, 0.3), at(0.76, 0.72)), 180 * 16, 180 * 16);
        p.drawLine(at(0.5, 0.72), at(0.5, 0.88));
    };
    auto speakerBody = [&] {
        QPainterPath path;
        path.moveTo(at(0.14, 0.38));
        path.lineTo(at(0.3, 0.38));
        path.lineTo(at(0.5, 0.2));
        path.lineTo(at(0.5, 0.8));
        path.lineTo(at(0.3, 0.62));
        path.lineTo(at(0.14, 0.62));
        path.closeSubpath();
        p.drawPath(path);
    };
    switch (icon) {
    case SettingsIcon::Microphone:
        microphone();
        break;
    case SettingsIcon::Speaker:
        speakerBody();
        // Both waves run from -60° to 60° and so bulge right, away from the speaker body.
        p.drawArc(QRectF(at(0.46, 0.34), at(0.68, 0.66)), -60 * 16, 120 * 16);
        p.drawArc(QRectF(at(0.46, 0.2), at(0.86, 0.8)), -60 * 16, 120 * 16);
        break;
    case SettingsIcon::VideoCamera: {
        p.drawRoundedRect(QRectF(at(0.1, 0.28), at(0.64, 0.72)), s * 0.06, s * 0.06);
        QPainterPath lens;
        lens.moveTo(at(0.64, 0.44));
        lens.lineTo(at(0.9, 0.3));
        lens.lineTo(at(0.9, 0.7));
        lens.lineTo(at(0.64, 0.56));
        p.drawPath(lens);
        break;
    }
    case SettingsIcon::SpatialAudioOff:
        p.drawEllipse(QRectF(at(0.16, 0.16), at(0.44, 0.44)));
        p.drawArc(QRectF(at(0.06, 0.52), at(0.54, 1.0)), 0, 180 * 16);
        p.drawArc(QRectF(at(0.5, 0.2), at(0.72, 0.5)), -70 * 16, 140 * 16);
        p.drawArc(QRectF(at(0.52, 0.08), at(0.9, 0.62)), -70 * 16, 140 * 16);
        p.drawLine(at(0.1, 0.1), at(0.9, 0.9));
        break;
    case SettingsIcon::NoiseAware:
        // Starts at 30° and spans 300°, which leaves a gap of 60° on the right.
        p.drawArc(QRectF(at(0.16, 0.16), at(0.84, 0.84)), 30 * 16, 300 * 16);
        for (double x : { 0.36, 0.5, 0.64 }) {
            const double h = x == 0.5 ? 0.2 : 0.1;
            p.drawLine(at(x, 0.5 - h), at(x, 0.5 + h));
        }
        break;
    case SettingsIcon::MagicWand:
        p.drawLine(at(0.16, 0.84), at(0.66, 0.34));
        p.drawLine(at(0.72, 0.12), at(0.72, 0.24));
        p.drawLine(at(0.66, 0.18), at(0.78, 0.18));
        p.drawLine(at(0.86, 0.4), at(0.86, 0.5));
        p.drawLine(at(0.81, 0.45), at(0.91, 0.45));
        p.drawLine(at(0.42, 0.12), at(0.42, 0.2));
        p.drawLine(at(0.38, 0.16), at(0.46, 0.16));
        break;
    case SettingsIcon::Filter: {
        QPainterPath funnel;
        funnel.moveTo(at(0.12, 0.18));
        funnel.lineTo(at(0.88, 0.18));
        funnel.lineTo(at(0.58, 0.52));
        funnel.lineTo(at(0.58, 0.84));
        funnel.lineTo(at(0.42, 0.76));
        funnel.lineTo(at(0.42, 0.52));
        funnel.closeSubpath();
        p.drawPath(funnel);
        break;
    }
    case SettingsIcon::Keyboard:
        p.drawRoundedRect(QRectF(at(0.08, 0.26), at(0.92, 0.74)), s * 0.06, s * 0.06);
        for (double y : { 0.38, 0.5 }) {
            // The round cap turns each point into a dot as wide as the stroke.
            for (double x : { 0.22, 0.36, 0.5, 0.64, 0.78 })
                p.drawPoint(at(x, y));
        }
        p.drawLine(at(0.3, 0.62), at(0.7, 0.62));
        break;
    case SettingsIcon::Camera:
        p.drawRoundedRect(QRectF(at(0.1, 0.28), at(0.9, 0.8)), s * 0.08, s * 0.08);
        p.drawLine(at(0.36, 0.28), at(0.42, 0.18));
        p.drawLine(at(0.42, 0.18), at(0.58, 0.18));
        p.drawLine(at(0.58, 0.18), at(0.64, 0.28));
        p.drawEllipse(QRectF(at(0.36, 0.38), at(0.64, 0.66)));
        break;
    case SettingsIcon::Globe:
        p.drawEllipse(QRectF(at(0.12, 0.12), at(0.88, 0.88)));
        p.drawEllipse(QRectF(at(0.34, 0.12), at(0.66, 0.88)));
        p.drawLine(at(0.12, 0.5), at(0.88, 0.5));
        break;
    }
    p.restore();
}

QPixmap settingsIconPixmap(SettingsIcon icon, const QColor &color, int side, qreal devicePixelRatio)
{
    // Sized in device pixels, then given the ratio, so painting stays in logical units: side 20 at
    // ratio 2 gives 40 × 40 pixels drawn as 20 × 20.
    QPixmap pixmap(QSize(side, side) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap has undefined content, so it must be cleared before the lines are drawn on it.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    paintSettingsIcon(p, icon, QRectF(0, 0, side, side), color);
    return pixmap;
}

} // namespace quenli::ui::settings
