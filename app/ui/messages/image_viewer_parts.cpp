/*
 * Paints the pieces of the viewer's toolbar and the sign for a broken picture, all from strokes
 * and text, without image files. ToolbarButton and BusyRing have the same fixed size, so one can
 * take the other's place without moving its neighbours, while FileNameLine takes whatever width it
 * is given. The widgets keep no state of their own beyond what the constructor received; hover is
 * asked of Qt at paint time, and clicks leave through QAbstractButton's own signal.
 */
#include "ui/messages/image_viewer_parts_p.h"

#include "ui/messages/row_glyphs.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace quenli::ui::messages::detail {

namespace {

// Strokes are measured in `r`, half the box's width, so a glyph scales with its box; the box is
// taken to be square.
void paintGlyph(QPainter &p, Glyph glyph, const QRectF &box)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QPointF c = box.center();
    const double r = box.width() / 2;
    switch (glyph) {
    case Glyph::ZoomIn:
    case Glyph::Reset: {
        // The lens sits up and to the left to leave room for the handle. In a 24 pixel box r is
        // 12, the lens radius 7.2, and the handle starts about 7.6 from the lens centre, just
        // outside the ring.
        const QPointF lens(c.x() - r * 0.15, c.y() - r * 0.15);
        p.drawEllipse(lens, r * 0.6, r * 0.6);
        p.drawLine(lens + QPointF(r * 0.45, r * 0.45), QPointF(c.x() + r * 0.85, c.y() + r * 0.85));
        p.drawLine(lens - QPointF(r * 0.3, 0), lens + QPointF(r * 0.3, 0));
        // Both glyphs share the lens and the level bar; the upright stroke turns the minus into a
        // plus.
        if (glyph == Glyph::ZoomIn)
            p.drawLine(lens - QPointF(0, r * 0.3), lens + QPointF(0, r * 0.3));
        break;
    }
    case Glyph::Download:
        p.drawLine(QPointF(c.x(), box.top() + r * 0.2), QPointF(c.x(), c.y() + r * 0.4));
        // This stroke and the next meet at the foot of the shaft as an arrowhead; the last one is
        // the tray below.
        p.drawLine(QPointF(c.x() - r * 0.4, c.y()), QPointF(c.x(), c.y() + r * 0.4));
        p.drawLine(QPointF(c.x() + r * 0.4, c.y()), QPointF(c.x(), c.y() + r * 0.4));
        p.drawLine(QPointF(box.left() + r * 0.2, box.bottom() - r * 0.2),
            QPointF(box.right() - r * 0.2, box.bottom() - r * 0.2));
        break;
    case Glyph::Close:
        p.drawLine(box.topLeft() + QPointF(r * 0.3, r * 0.3), box.bottomRight() - QPointF(r * 0.3, r * 0.3));
        p.drawLine(box.topRight() + QPointF(-r * 0.3, r * 0.3), box.bottomLeft() + QPointF(r * 0.3, -r * 0.3));
        break;
    }
    p.restore();
}

} // namespace

ToolbarButton::ToolbarButton(Glyph glyph, const QString &name, const QString &tip, QWidget *parent)
    : QAbstractButton(parent)
    , m_glyph(glyph)
{
    setObjectName(name);
    setToolTip(tip);
    // The button has no text, so the tip also serves as its name for screen readers.
    setAccessibleName(tip);
    setFixedSize(kButtonSize, kButtonSize);
    setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard focus with the viewer, which handles Escape.
    setFocusPolicy(Qt::NoFocus);
}

void ToolbarButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (underMouse()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 30));
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    // 24 pixels centred in the 40 pixel button.
    paintGlyph(p, m_glyph, QRectF(8, 8, 24, 24));
}

void ToolbarButton::enterEvent(QEnterEvent *event)
{
    // A plain QAbstractButton does not promise a repaint on hover, and the tint depends on one.
    update();
    QAbstractButton::enterEvent(event);
}

void ToolbarButton::leaveEvent(QEvent *event)
{
    update();
    QAbstractButton::leaveEvent(event);
}

FileNameLine::FileNameLine(const QString &name, QWidget *parent)
    : QWidget(parent)
    , m_name(name)
{
    setObjectName(QStringLiteral("imageViewer.fileName"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont font = this->font();
    font.setPixelSize(14);
    setFont(font);
}

void FileNameLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(QColor(255, 255, 255, 230));
    // Shortened anew at each paint, so the text follows the width left by the buttons.
    p.drawText(
        rect(), Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(font()).elidedText(m_name, Qt::ElideRight, width()));
}

BusyRing::BusyRing(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("imageViewer.downloading"));
    setFixedSize(kButtonSize, kButtonSize);
}

void BusyRing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintRing(p, QRectF(rect()).center(), 9, Qt::white);
}

void paintBrokenImage(QPainter &p, QPointF centre)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 150), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QRectF frame(centre.x() - 24, centre.y() - 20, 48, 40);
    // The left part of a torn frame. The right part below repeats its zigzag 6 pixels further
    // right (20, 28, 22, 28 against 26, 34, 28, 34), and that gap is the tear.
    QPainterPath torn;
    torn.moveTo(frame.left() + 20, frame.top());
    torn.lineTo(frame.topLeft());
    torn.lineTo(frame.bottomLeft());
    torn.lineTo(frame.left() + 28, frame.bottom());
    torn.lineTo(frame.left() + 22, frame.top() + 24);
    torn.lineTo(frame.left() + 28, frame.top() + 12);
    torn.closeSubpath();
    p.drawPath(torn);
    QPainterPath rest;
    rest.moveTo(frame.left() + 26, frame.top());
    rest.lineTo(frame.topRight());
    rest.lineTo(frame.bottomRight());
    rest.lineTo(frame.left() + 34, frame.bottom());
    rest.lineTo(frame.left() + 28, frame.top() + 24);
    rest.lineTo(frame.left() + 34, frame.top() + 12);
    rest.closeSubpath();
    p.drawPath(rest);
    p.restore();
}

} // namespace quenli::ui::messages::detail
