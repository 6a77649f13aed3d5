#include "ui/kit/popup_placement.h"

#include <QGraphicsEffect>
#include <QScreen>
#include <QWidget>

namespace quenli::ui::kit {

QPoint placeInside(QPoint at, QSize size, const QRect &bounds)
{
    const int x = std::max(bounds.left(), std::min(at.x(), bounds.right() + 1 - size.width()));
    const int y = std::max(bounds.top(), std::min(at.y(), bounds.bottom() + 1 - size.height()));
    return { x, y };
}

QRect placeInside(const QRect &wanted, const QRect &bounds)
{
    return { placeInside(wanted.topLeft(), wanted.size(), bounds), wanted.size() };
}

QRect popupBounds(const QWidget *anchor)
{
    const QWidget *window = anchor->window();
    QRect bounds(window->mapToGlobal(QPoint(0, 0)), window->size());
    if (const QScreen *screen = window->screen()) {
        const QRect shown = bounds.intersected(screen->availableGeometry());
        if (!shown.isEmpty())
            bounds = shown;
    }
    return bounds;
}

void keepPopupInside(QWidget *popup, const QWidget *anchor)
{
    const QRect frame = popup->frameGeometry();
    const QPoint placed = placeInside(frame.topLeft(), frame.size(), popupBounds(anchor));
    if (placed != frame.topLeft())
        popup->move(popup->pos() + (placed - frame.topLeft()));
}

void removeFloating(QWidget *card)
{
    if (!card)
        return;
    if (QWidget *under = card->parentWidget()) {
        // A drop shadow paints outside the card's own box, where hiding
        // the card alone repaints nothing.
        QRect drawn = card->geometry();
        if (const QGraphicsEffect *effect = card->graphicsEffect())
            drawn = effect->boundingRectFor(QRectF(card->rect())).toAlignedRect().translated(card->pos());
        under->update(drawn.united(card->geometry()));
    }
    card->hide();
    card->deleteLater();
}

} // namespace quenli::ui::kit
