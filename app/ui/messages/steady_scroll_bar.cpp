#include "ui/messages/steady_scroll_bar.h"

#include <QStyle>
#include <QStyleOptionSlider>

#include <utility>

namespace quenli::ui::messages {

SteadyScrollBar::SteadyScrollBar(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent)
{
}

void SteadyScrollBar::sliderChange(SliderChange change)
{
    if (change != SliderRangeChange && change != SliderValueChange) {
        QScrollBar::sliderChange(change);
        return;
    }
    // Decided once this turn's changes are done: a list that grows keeps its
    // place with a new range and then a new value, which may leave the handle
    // where it was painted. The check runs before the turn's paint.
    if (std::exchange(m_checkPending, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_checkPending = false;
            if (!m_painted || *m_painted != look())
                update();
        },
        Qt::QueuedConnection);
}

void SteadyScrollBar::paintEvent(QPaintEvent *event)
{
    m_painted = look();
    QScrollBar::paintEvent(event);
}

SteadyScrollBar::Look SteadyScrollBar::look() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    QRect handle = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    // Over a range of more than half a million pixels the style places the
    // handle in floating point, and a handle at the end jitters by a pixel as
    // the range grows: at the end, it is at the end.
    if (value() == maximum() && maximum() > minimum()) {
        const QRect groove = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, this);
        if (orientation() == Qt::Vertical)
            handle.moveBottom(groove.bottom());
        else
            handle.moveRight(groove.right());
    }
    // The ends' arrows may show whether they can scroll further.
    return { handle, value() == minimum(), value() == maximum() };
}

} // namespace quenli::ui::messages
