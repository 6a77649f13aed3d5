/*
 * Paints a fixed-height strip with a crossed-out wireless glyph and a line of text, centred
 * together. The colours are read from the theme at each paint, so a theme change needs only a
 * repaint.
 */
#include "ui/dashboard/offline_bar.h"

#include "config/theme_manager.h"

#include <QPainter>
#include <QPainterPath>

namespace quenli::ui::dashboard {

OfflineBar::OfflineBar(config::ThemeManager &theme, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
{
    setObjectName(QStringLiteral("dashboard.offline"));
    // The text is painted, not held in a label, so assistive tools get it from here.
    setAccessibleName(text());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
}

QSize OfflineBar::sizeHint() const
{
    return { 200, 28 };
}

void OfflineBar::paintEvent(QPaintEvent *)
{
    const QColor ink = m_theme.current().extension.errorForeground;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), config::withOpacity(ink, 0.15));
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    const int textWidth = p.fontMetrics().horizontalAdvance(text());
    const double iconSide = 14;
    // Icon, gap of 8 and text are centred as one group: a width of 400 and text of 150 give 114,
    // so the icon spans 114 to 128 and the text starts at 136.
    const double left = (width() - textWidth - iconSide - 8) / 2.0;
    // A crossed-out wireless glyph: two arcs, a dot and the stroke through them.
    const QRectF icon(left, (height() - iconSide) / 2.0, iconSide, iconSide);
    p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QPointF base(icon.center().x(), icon.bottom() - 1);
    // Qt counts arc angles in sixteenths of a degree: each arc starts at 45 degrees and sweeps 90,
    // the upper quarter of a circle around the dot.
    for (double r : { 5.0, 9.0 })
        p.drawArc(QRectF(base.x() - r, base.y() - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
    p.setBrush(ink);
    p.drawEllipse(base, 1.4, 1.4);
    p.drawLine(icon.topLeft(), icon.bottomRight());
    p.setPen(ink);
    p.drawText(QRectF(icon.right() + 8, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace quenli::ui::dashboard
