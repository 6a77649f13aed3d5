/*
 * Paints a pale track and a solid bar over it. An endless animation drives the bar while the
 * fraction is empty; setFraction() stops it once a value is known and restarts it when the value
 * is cleared.
 */
#include "ui/updates/progress_line.h"

#include "config/theme_manager.h"

#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

namespace quenli::ui::updates {

ProgressLine::ProgressLine(config::ThemeManager &theme, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_slide(new QVariantAnimation(this))
{
    setFixedHeight(6);
    setMinimumWidth(200);
    m_slide->setStartValue(0.0);
    m_slide->setEndValue(1.0);
    m_slide->setDuration(1400);
    m_slide->setLoopCount(-1);
    connect(m_slide, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
    m_slide->start();
}

void ProgressLine::setFraction(std::optional<double> fraction)
{
    // Out-of-range values are clamped before storing, so fraction() returns the clamped value and
    // the bar cannot outgrow its track.
    if (fraction)
        fraction = std::clamp(*fraction, 0.0, 1.0);
    m_fraction = fraction;
    if (fraction)
        m_slide->stop();
    else if (m_slide->state() != QAbstractAnimation::Running)
        m_slide->start();
    update();
}

void ProgressLine::paintEvent(QPaintEvent *)
{
    const config::Theme &theme = m_theme.current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF track(rect());
    p.setBrush(config::withOpacity(theme.primary, 0.25));
    p.drawRoundedRect(track, 3, 3);
    QRectF bar = track;
    if (m_fraction) {
        bar.setWidth(track.width() * *m_fraction);
    } else {
        const double t = m_slide->currentValue().toDouble();
        const double segment = track.width() * 0.3;
        // The segment enters from beyond the left edge and leaves past the right one, so the
        // loop's jump back is unseen. With width 200 the segment is 60: t = 0 puts it at -60, t =
        // 0.5 at 70, t = 1 at 200. The intersection trims what lies outside.
        bar = QRectF(-segment + t * (track.width() + segment), 0, segment, track.height()).intersected(track);
    }
    p.setBrush(theme.primary);
    p.drawRoundedRect(bar, 3, 3);
}

} // namespace quenli::ui::updates
