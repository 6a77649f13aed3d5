#pragma once

#include <QRect>
#include <QSize>

class QWidget;

namespace quenli::ui::kit {

/// The size of the window that `page` stands in: sized dialogs are measured
/// on it, not on a page that starts below the title bar.
QSize windowSizeOf(const QWidget *page);
/// Where `page` stands in its window.
QRect pageInWindow(const QWidget *page);

/// Where a box of `size` centred on a window of `window` stands on a page
/// that covers `pageInWindow` of it, in the page's coordinates, moved back
/// inside the page where it would leave it.
QRect centredOnWindow(const QRect &pageInWindow, QSize window, QSize size);
/// The same for the page widget as it stands now.
QRect centredOnWindow(const QWidget *page, QSize size);

} // namespace quenli::ui::kit
