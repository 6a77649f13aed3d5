/*
 * Draws the panel icons as strokes scaled to a given box and wraps them in a flat button with two
 * looks. Without text the button is a 36-pixel square with a hover tint; with text it is a filled
 * pill sized from its label, icon side and padding. Setters that change the geometry also fix the
 * size again from sizeHint. sizeHint and paintEvent rest on the same layout sums and have to
 * change together.
 */
#include "ui/panels/icons.h"

#include "config/theme_manager.h"

#include <QPainter>
#include <QPainterPath>

namespace quenli::ui::panels {

void paintIcon(QPainter &p, Icon icon, const QRectF &box, const QColor &color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The icon fills the largest centred square, so a 40 by 20 box gives a 20-pixel icon starting
    // 10 pixels from the left.
    const double s = std::min(box.width(), box.height());
    const QRectF r(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    auto at = [&](double x, double y) { return QPointF(r.left() + x * s, r.top() + y * s); };
    // A twelfth of the side, but at least 1.4: a side of 24 gives 2, while 12 would give 1 and is
    // raised to 1.4.
    QPen pen(color, std::max(1.4, s / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (icon) {
    case Icon::Menu:
        for (double y : { 0.25, 0.5, 0.75 })
            p.drawLine(at(0.15, y), at(0.85, y));
        break;
    case Icon::ChatBubble: {
        QPainterPath path;
        path.addRoundedRect(QRectF(at(0.1, 0.15), at(0.9, 0.7)), s * 0.15, s * 0.15);
        p.drawPath(path);
        p.drawLine(at(0.3, 0.7), at(0.22, 0.9));
        p.drawLine(at(0.22, 0.9), at(0.48, 0.7));
        break;
    }
    case Icon::People:
        p.drawEllipse(QRectF(at(0.2, 0.12), at(0.5, 0.42)));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock, so
        // this is the upper half of the ellipse. The rectangle reaches below the icon's square,
        // but that half is not drawn.
        p.drawArc(QRectF(at(0.08, 0.5), at(0.62, 1.05)), 0, 180 * 16);
        p.drawEllipse(QRectF(at(0.58, 0.2), at(0.82, 0.44)));
        p.drawArc(QRectF(at(0.55, 0.52), at(0.95, 0.95)), 0, 180 * 16);
        break;
    case Icon::Hash:
        p.drawLine(at(0.4, 0.12), at(0.3, 0.88));
        p.drawLine(at(0.7, 0.12), at(0.6, 0.88));
        p.drawLine(at(0.15, 0.36), at(0.88, 0.36));
        p.drawLine(at(0.12, 0.64), at(0.85, 0.64));
        break;
    case Icon::Speaker: {
        QPainterPath body;
        body.moveTo(at(0.1, 0.38));
        body.lineTo(at(0.3, 0.38));
        body.lineTo(at(0.52, 0.18));
        body.lineTo(at(0.52, 0.82));
        body.lineTo(at(0.3, 0.62));
        body.lineTo(at(0.1, 0.62));
        body.closeSubpath();
        p.drawPath(body);
        // From -60 over 120 degrees: both waves bulge to the right, away from the speaker's body.
        p.drawArc(QRectF(at(0.5, 0.32), at(0.75, 0.68)), -60 * 16, 120 * 16);
        p.drawArc(QRectF(at(0.5, 0.18), at(0.92, 0.82)), -60 * 16, 120 * 16);
        break;
    }
    case Icon::Phone: {
        QPainterPath handset;
        handset.moveTo(at(0.22, 0.12));
        handset.lineTo(at(0.38, 0.12));
        handset.lineTo(at(0.44, 0.32));
        handset.lineTo(at(0.34, 0.4));
        handset.quadTo(at(0.45, 0.58), at(0.6, 0.66));
        handset.lineTo(at(0.68, 0.56));
        handset.lineTo(at(0.88, 0.62));
        handset.lineTo(at(0.88, 0.78));
        handset.quadTo(at(0.82, 0.9), at(0.7, 0.88));
        handset.quadTo(at(0.12, 0.72), at(0.12, 0.26));
        handset.quadTo(at(0.12, 0.14), at(0.22, 0.12));
        p.drawPath(handset);
        break;
    }
    case Icon::VideoCamera: {
        p.drawRoundedRect(QRectF(at(0.08, 0.28), at(0.64, 0.72)), s * 0.08, s * 0.08);
        QPainterPath lens;
        // The path stays open because the body's right edge, at the same 0.64, already closes it.
        lens.moveTo(at(0.64, 0.44));
        lens.lineTo(at(0.92, 0.3));
        lens.lineTo(at(0.92, 0.7));
        lens.lineTo(at(0.64, 0.56));
        p.drawPath(lens);
        break;
    }
    case Icon::Pin: {
        QPainterPath head;
        head.moveTo(at(0.35, 0.12));
        head.lineTo(at(0.65, 0.12));
        head.lineTo(at(0.6, 0.42));
        head.lineTo(at(0.75, 0.58));
        head.lineTo(at(0.25, 0.58));
        head.lineTo(at(0.4, 0.42));
        head.closeSubpath();
        p.drawPath(head);
        p.drawLine(at(0.5, 0.58), at(0.5, 0.9));
        break;
    }
    case Icon::SidePanel:
        p.drawRoundedRect(QRectF(at(0.1, 0.15), at(0.9, 0.85)), s * 0.08, s * 0.08);
        p.drawLine(at(0.62, 0.15), at(0.62, 0.85));
        break;
    case Icon::Close:
        p.drawLine(at(0.25, 0.25), at(0.75, 0.75));
        p.drawLine(at(0.75, 0.25), at(0.25, 0.75));
        break;
    }
    p.restore();
}

IconButton::IconButton(config::ThemeManager &theme, Icon icon, QWidget *parent)
    : QAbstractButton(parent)
    , m_theme(theme)
    , m_icon(icon)
    , m_color(theme.current().extension.mutedForeground)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // Makes Qt repaint on enter and leave, which paintEvent needs as it asks underMouse for its
    // look.
    setAttribute(Qt::WA_Hover);
    setFixedSize(sizeHint());
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
}

void IconButton::setIcon(Icon icon)
{
    m_icon = icon;
    update();
}

void IconButton::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void IconButton::setLabel(const QString &label)
{
    setText(label);
    // The size is fixed, so without this a longer text would be cut off at the old width.
    setFixedSize(sizeHint());
    update();
}

void IconButton::setPillShape(double radius, int iconSide, QSize padding)
{
    m_radius = radius;
    m_iconSide = iconSide;
    m_padding = padding;
    setFixedSize(sizeHint());
    update();
}

QSize IconButton::sizeHint() const
{
    if (text().isEmpty())
        return { 36, 36 };
    // Measured in the demi-bold weight paintEvent draws with; the regular weight could come out
    // too narrow for the text.
    QFont f = font();
    f.setWeight(QFont::DemiBold);
    const QFontMetrics metrics(f);
    // The padding on both sides, the icon and an 8-pixel gap before the label.
    const int width = 2 * m_padding.width() + m_iconSide + 8 + metrics.horizontalAdvance(text());
    const int height = 2 * m_padding.height() + std::max(m_iconSide, metrics.height());
    // With the default 8 above and below and a 16-pixel icon, a font 15 pixels high gives 32 and
    // one 20 high gives 36.
    return { width, std::max(32, height) };
}

void IconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (text().isEmpty()) {
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(config::withOpacity(m_color, 0.15));
            p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 6, 6);
        }
        // Nine pixels off each side of the 36 leave an 18-pixel icon.
        paintIcon(p, m_icon, QRectF(rect()).adjusted(9, 9, -9, -9), m_color);
        return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(underMouse() ? m_color.lighter(115) : m_color);
    // Half the height gives fully round ends. Only an unset radius falls back to it, so an
    // explicit 0 means square corners.
    const double radius = m_radius.value_or(height() / 2.0);
    p.drawRoundedRect(QRectF(rect()), radius, radius);
    const QColor ink = m_theme.current().onPrimary;
    const double side = m_iconSide;
    paintIcon(p, m_icon, QRectF(m_padding.width(), (height() - side) / 2, side, side), ink);
    QFont f = font();
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(ink);
    // By default 12 + 16 + 8 = 36; the width left after the right padding is the label's advance
    // from sizeHint.
    const double left = m_padding.width() + side + 8;
    p.drawText(QRectF(left, 0, width() - left - m_padding.width(), height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace quenli::ui::panels
