/*
 * Turns a theme's colours into Qt style sheet text for tooltips and scroll bars. The colours are
 * formatted first, then put into the text's numbered markers by position.
 */
#include "config/chrome_style.h"

#include "config/theme.h"

namespace quenli::config {
namespace {

QString css(const QColor &color)
{
    // Alpha is written as a fraction with three decimals: a colour at 0.2 opacity holds alpha 51,
    // and 51 / 255 gives 0.200.
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 3);
}

} // namespace

QString chromeStyleSheet(const Theme &theme)
{
    const QuenliThemeExtension &ext = theme.extension;
    // The arguments follow the marker order: %1 to %3 dress the tooltip, %4 the resting handle and
    // %5 the hovered or pressed one.
    return QStringLiteral(
        "QToolTip { background: %1; color: %2; border: 1px solid %3; border-radius: 4px;"
        " padding: 4px 8px; font-size: 12px; }"
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 0; border: none; }"
        "QScrollBar:horizontal { background: transparent; height: 8px; margin: 0 2px; border: none; }"
        "QScrollBar::handle { background: %4; border-radius: 4px; }"
        "QScrollBar::handle:vertical { min-height: 24px; }"
        "QScrollBar::handle:horizontal { min-width: 24px; }"
        "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: %5; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
        .arg(css(ext.panelBackground), css(theme.onSurface), css(withOpacity(ext.borderBase, 0.2)),
            css(withOpacity(ext.mutedForeground, 0.45)), css(withOpacity(ext.mutedForeground, 0.8)));
}

} // namespace quenli::config
