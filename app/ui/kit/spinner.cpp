/*
 * Paints a three-quarter arc that an endless animation turns. Showing the widget starts the
 * animation and hiding it stops it, so a hidden spinner costs no repaints. Each animation step
 * repaints just the ring's box, and painting reads the current angle, tint and theme anew.
 */
#include "ui/kit/spinner.h"

#include "config/theme_manager.h"

#include <QPainter>

namespace quenli::ui::kit {

Spinner::Spinner(config::ThemeManager &theme, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
{
    m_turn.setStartValue(0);
    m_turn.setEndValue(360);
    m_turn.setDuration(900);
    m_turn.setLoopCount(-1);
    // Only the ring: a see-through spinner's whole box would repaint all under it each turn.
    connect(&m_turn, &QVariantAnimation::valueChanged, this,
        [this] { update(ring().toAlignedRect().adjusted(-1, -1, 1, 1)); });
}

QRectF Spinner::ring() const
{
    // The radius runs to the middle of the stroke: 24 across with stroke 2 gives 11, so a circle
    // 22 wide, returned as a box 26 wide.
    const double r = (m_diameter - m_stroke) / 2;
    return QRectF(width() / 2.0 - r, height() / 2.0 - r, 2 * r, 2 * r)
        .adjusted(-m_stroke, -m_stroke, m_stroke, m_stroke);
}

void Spinner::setRing(double diameter, double stroke)
{
    m_diameter = diameter;
    m_stroke = stroke;
    update();
}

void Spinner::setTint(TextColor tint)
{
    m_tint = tint;
    update();
}

void Spinner::setFixedColor(std::optional<QColor> colour)
{
    m_fixed = std::move(colour);
    update();
}

void Spinner::showEvent(QShowEvent *)
{
    m_turn.start();
}

void Spinner::hideEvent(QHideEvent *)
{
    m_turn.stop();
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = m_fixed.value_or(textColor(m_tint, m_theme.current()));
    p.setPen(QPen(colour, m_stroke, Qt::SolidLine, Qt::RoundCap));
    // Takes off the margin that ring() adds.
    const QRectF circle = ring().adjusted(m_stroke, m_stroke, -m_stroke, -m_stroke);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise; the minus sign makes the
    // arc turn clockwise.
    p.drawArc(circle, -m_turn.currentValue().toInt() * 16, 270 * 16);
}

} // namespace quenli::ui::kit
