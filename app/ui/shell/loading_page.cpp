/*
 * Draws a 270-degree arc in the theme's primary colour, centred in the widget, and turns it once a
 * second. An endless animation supplies the angle; each new value requests a repaint, and
 * paintEvent reads the angle back.
 */
#include "ui/shell/loading_page.h"

#include "config/theme_manager.h"

#include <QPainter>
#include <QVariantAnimation>

namespace quenli::ui::shell {

LoadingPage::LoadingPage(config::ThemeManager &theme, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_spin(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("page.loading"));
    m_spin->setStartValue(0);
    m_spin->setEndValue(360);
    m_spin->setDuration(1000);
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    m_spin->start();
}

void LoadingPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int side = 36;
    const QRectF arc(width() / 2.0 - side / 2.0, height() / 2.0 - side / 2.0, side, side);
    QPen pen(m_theme.current().primary, 4, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    // drawArc takes sixteenths of a degree, positive being counter-clockwise, so the minus sign
    // turns the arc clockwise: 90 gives -1440.
    const int start = -m_spin->currentValue().toInt() * 16;
    p.drawArc(arc, start, 270 * 16);
}

} // namespace quenli::ui::shell
