/*
 * Gives a widget a black shadow through a graphics effect. A widget holds one effect, so a call
 * replaces and deletes any earlier one.
 */
#include "ui/kit/drop_shadow.h"

#include <QGraphicsDropShadowEffect>
#include <QWidget>

namespace quenli::ui::kit {

void addDropShadow(QWidget *widget, int blur, int offset, int alpha)
{
    auto *shadow = new QGraphicsDropShadowEffect(widget);
    shadow->setBlurRadius(blur);
    shadow->setOffset(0, offset);
    shadow->setColor(QColor(0, 0, 0, alpha));
    widget->setGraphicsEffect(shadow);
}

} // namespace quenli::ui::kit
