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
    connect(&m_turn, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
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
    p.setPen(QPen(m_theme.current().extension.accent, 2, Qt::SolidLine, Qt::RoundCap));
    const QRectF circle(width() / 2.0 - 12, height() / 2.0 - 12, 24, 24);
    p.drawArc(circle, -m_turn.currentValue().toInt() * 16, 270 * 16);
}

} // namespace quenli::ui::kit
