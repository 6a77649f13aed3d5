/*
 * Paints a rounded surface with a drop shadow; colours are read from the current theme at each
 * paint, so a theme change needs only a repaint.
 */
#include "ui/kit/raised_card.h"

#include "config/theme_manager.h"
#include "ui/kit/drop_shadow.h"

#include <QMouseEvent>
#include <QPainter>

namespace quenli::ui::kit {

RaisedCard::RaisedCard(config::ThemeManager &theme, int radius, bool outlined, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_radius(radius)
    , m_outlined(outlined)
{
    addDropShadow(this, 16, 4, 90);
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
}

void RaisedCard::mousePressEvent(QMouseEvent *event)
{
    // QWidget ignores a press by default, which would pass it on to the parent.
    event->accept();
}

void RaisedCard::paintEvent(QPaintEvent *)
{
    const config::Theme &theme = m_theme.current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_outlined)
        p.setPen(QPen(config::withOpacity(theme.extension.mutedForeground, 0.15), 1));
    else
        p.setPen(Qt::NoPen);
    p.setBrush(theme.surface);
    // Inset by half the 1-pixel pen so the border is not clipped: a 100-pixel width runs from 0.5
    // to 99.5.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
}

} // namespace quenli::ui::kit
