/*
 * Centres a box on the whole window but gives its place in the coordinates of a page that may
 * cover only part of it.
 */
#include "ui/kit/window_box.h"

#include "ui/kit/popup_placement.h"

#include <QWidget>

namespace quenli::ui::kit {

QSize windowSizeOf(const QWidget *page)
{
    return page->window()->size();
}

QRect pageInWindow(const QWidget *page)
{
    return { page->mapTo(page->window(), QPoint(0, 0)), page->size() };
}

QRect centredOnWindow(const QRect &pageInWindow, QSize window, QSize size)
{
    // A 400 x 300 box in a 1000 x 700 window starts at (300, 200); on a page at (0, 40) that is
    // (300, 160).
    const QRect wanted(
        QPoint((window.width() - size.width()) / 2, (window.height() - size.height()) / 2) - pageInWindow.topLeft(),
        size);
    return placeInside(wanted, QRect(QPoint(0, 0), pageInWindow.size()));
}

QRect centredOnWindow(const QWidget *page, QSize size)
{
    return centredOnWindow(pageInWindow(page), windowSizeOf(page), size);
}

} // namespace quenli::ui::kit
