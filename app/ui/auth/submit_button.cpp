/*
 * Paints the submit button by hand from the theme's colours and runs its spinner. setLoading()
 * starts or stops an endless animation whose value changes ask for repaints. paintEvent() turns
 * the current value into the spinner's angle, or draws the label when nothing is loading.
 */
#include "ui/auth/submit_button.h"

#include "config/theme_manager.h"

#include <QPainter>
#include <QVariantAnimation>

namespace quenli::ui::auth {

SubmitButton::SubmitButton(const QString &name, const QString &label, config::ThemeManager &theme, QWidget *parent)
    : QPushButton(label, parent)
    , m_theme(theme)
    , m_spin(new QVariantAnimation(this))
{
    setObjectName(name);
    setFixedHeight(44);
    setCursor(Qt::PointingHandCursor);
    setAutoDefault(false);
    m_spin->setStartValue(0);
    m_spin->setEndValue(360);
    m_spin->setDuration(900);
    // -1 repeats until stop() is called; one turn takes 900 ms.
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
}

void SubmitButton::setLoading(bool loading)
{
    m_loading = loading;
    // Disabling blocks the clicks and also selects the faded fill in paintEvent().
    setEnabled(!loading);
    if (loading)
        m_spin->start();
    else
        m_spin->stop();
    update();
}

void SubmitButton::paintEvent(QPaintEvent *)
{
    const config::Theme &theme = m_theme.current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = theme.primary;
    if (!isEnabled())
        fill = config::withOpacity(fill, 0.6);
    else if (isDown())
        fill = fill.darker(115);
    else if (underMouse())
        fill = fill.lighter(108);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    if (hasFocus()) {
        p.setPen(QPen(theme.onPrimary, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 7, 7);
    }
    if (m_loading) {
        const QRectF arc(width() / 2.0 - 9, height() / 2.0 - 9, 18, 18); // 20 x 20 with the stroke
        p.setPen(QPen(theme.onPrimary, 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // drawArc() counts in sixteenths of a degree and counter-clockwise, so the minus makes the
        // spinner turn clockwise: at 90 the arc starts at -1440. The span of 270 degrees leaves a
        // quarter open.
        p.drawArc(arc, -m_spin->currentValue().toInt() * 16, 270 * 16);
        return;
    }
    QFont f = font();
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(theme.onPrimary);
    p.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace quenli::ui::auth
