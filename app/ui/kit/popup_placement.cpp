#include "ui/kit/popup_placement.h"

#include <QEvent>
#include <QGraphicsEffect>
#include <QPointer>
#include <QScreen>
#include <QTimer>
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

namespace {

/// Places its card again after each resize, move or layout of the page
/// under it or of the field's containers.
class FloatingPlacement final : public QObject {
public:
    FloatingPlacement(QWidget *card, const QWidget *anchor, int height, int gap)
        : QObject(card)
        , m_card(card)
        , m_anchor(anchor)
        , m_height(height)
        , m_gap(gap)
    {
        // The page, and what lies between it and the field, which may move
        // the field: a dialog recentred as it grows.
        QWidget *page = card->parentWidget();
        page->installEventFilter(this);
        for (QWidget *w = const_cast<QWidget *>(anchor); w && w != page; w = w->parentWidget())
            w->installEventFilter(this);
        place();
    }

    void place()
    {
        QWidget *page = m_card->parentWidget();
        if (!m_anchor || !page)
            return;
        const QPoint bottom = m_anchor->mapTo(page, QPoint(0, m_anchor->height()));
        const QRect wanted(bottom.x(), bottom.y() + m_gap, m_anchor->width(), m_height);
        m_card->setGeometry(placeInside(wanted, page->rect()));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        Q_UNUSED(watched);
        const QEvent::Type type = event->type();
        if (type == QEvent::Resize || type == QEvent::Move || type == QEvent::LayoutRequest)
            // After the page's own layout has moved the field.
            QTimer::singleShot(0, this, &FloatingPlacement::place);
        return false;
    }

private:
    QWidget *m_card;
    QPointer<const QWidget> m_anchor;
    int m_height;
    int m_gap;
};

} // namespace

void floatUnder(QWidget *card, const QWidget *anchor, int height, int gap)
{
    new FloatingPlacement(card, anchor, height, gap);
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
