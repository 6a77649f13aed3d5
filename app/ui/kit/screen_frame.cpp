#include "ui/kit/screen_frame.h"

#include "config/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace quenli::ui::kit {

void paintScreenFrame(QPainter &p, const QRect &rect, const config::Theme &theme, bool rounded, int headerHeight)
{
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    const double radius = rounded ? theme.dialogRadius * 2 : 0;
    outline.addRoundedRect(QRectF(rect), radius, radius);
    p.setClipPath(outline);
    p.fillRect(rect, theme.surface);
    p.setPen(QPen(config::withOpacity(theme.extension.borderBase, 0.3), 1));
    p.drawLine(QPointF(rect.left(), headerHeight - 0.5), QPointF(rect.right() + 1, headerHeight - 0.5));
}

} // namespace quenli::ui::kit
