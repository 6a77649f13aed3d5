#include "ui/kit/spinner.h"

#include "config/theme_manager.h"

#include <QPainter>

namespace quenli::ui::kit {

Spinner::Spinner(config::ThemeManager &theme, QWidget *parent, int diameter)
    : QWidget(parent)
    , m_theme(theme)
    , m_diameter(diameter)
{
    m_turn.setStartValue(0);
    m_turn.setEndValue(360);
    m_turn.setDuration(900);
    m_turn.setLoopCount(-1);
    connect(&m_turn, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    setMinimumSize(diameter + 4, diameter + 4);
}

void Spinner::showEvent(QShowEvent *event)
{
    m_turn.start();
    QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent *event)
{
    m_turn.stop();
    QWidget::hideEvent(event);
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_theme.current().extension.accent, 2, Qt::SolidLine, Qt::RoundCap));
    const double radius = m_diameter / 2.0;
    const QRectF circle(width() / 2.0 - radius, height() / 2.0 - radius, m_diameter, m_diameter);
    p.drawArc(circle, -m_turn.currentValue().toInt() * 16, 270 * 16);
}

} // namespace quenli::ui::kit
