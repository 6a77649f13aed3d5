/*
 * Moves a widget's tooltip above it with an event filter. Qt shows the tip first; the filter then
 * finds Qt's tip window and repositions it.
 */
#include "ui/kit/tooltip_above.h"

#include "ui/kit/popup_placement.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QToolTip>
#include <QWidget>

namespace quenli::ui::kit {

namespace {

constexpr int kGap = 4;

/// Qt's own tooltip window, which stays in charge of hiding the tip.
QWidget *shownToolTip()
{
    // Qt's tip class is private, so it is found by name. Without a visible tip the result is null
    // and nothing is moved.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->inherits("QTipLabel") && top->isVisible())
            return top;
    }
    return nullptr;
}

class ToolTipAbove final : public QObject {
public:
    explicit ToolTipAbove(QWidget *widget)
        : QObject(widget)
        , m_widget(widget)
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_widget || event->type() != QEvent::ToolTip)
            return false;
        const QString text = m_widget->toolTip();
        if (text.isEmpty())
            return false;
        const QRect anchor(m_widget->mapToGlobal(QPoint(0, 0)), m_widget->size());
        // The tip stays while the pointer is over the widget.
        QToolTip::showText(anchor.center(), text, m_widget, m_widget->rect());
        if (QWidget *tip = shownToolTip()) {
            const QSize size = tip->frameGeometry().size();
            const int x = anchor.center().x() - size.width() / 2;
            QRect bounds = m_widget->screen() ? m_widget->screen()->availableGeometry() : QRect();
            // With the widget's top at 100 and a tip 20 high, y is 76. If that lies above the
            // usable screen, the tip goes below; bottom() is the last row inside the widget, hence
            // the extra 1.
            int y = anchor.top() - kGap - size.height();
            if (!bounds.isEmpty() && y < bounds.top())
                y = anchor.bottom() + 1 + kGap;
            const QPoint at = bounds.isEmpty() ? QPoint(x, y) : placeInside(QPoint(x, y), size, bounds);
            tip->move(at);
        }
        // Stops the widget's own handling, which would show the tip at the pointer again.
        return true;
    }

private:
    QWidget *m_widget;
};

} // namespace

void placeToolTipAbove(QWidget *widget)
{
    // The widget owns the filter as its parent.
    new ToolTipAbove(widget);
}

} // namespace quenli::ui::kit
