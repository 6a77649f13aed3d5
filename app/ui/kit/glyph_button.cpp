/*
 * Paints a single glyph in place of the tool button's own drawing, reading the colour from the
 * theme at each paint, so a theme change needs no more than a repaint.
 */
#include "ui/kit/glyph_button.h"

#include "config/theme_manager.h"

#include <QPainter>

namespace quenli::ui::kit {

GlyphButton::GlyphButton(config::ThemeManager &theme, NavGlyph glyph, const QString &toolTip, QWidget *parent)
    : QToolButton(parent)
    , m_theme(theme)
    , m_glyph(glyph)
{
    setToolTip(toolTip);
    setCursor(Qt::PointingHandCursor);
    setAutoRaise(true);
    setFixedSize(24, 24);
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
}

void GlyphButton::setGlyphSide(int side)
{
    m_side = side;
    // Four pixels on each side: a glyph of 20 makes a button of 28.
    setFixedSize(side + 8, side + 8);
    update();
}

void GlyphButton::setDanger(bool danger)
{
    m_danger = danger;
    update();
}

void GlyphButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const config::Theme &theme = m_theme.current();
    paintNavGlyph(p, m_glyph, QRectF(4, 4, m_side, m_side), m_danger ? theme.error : theme.extension.mutedForeground);
}

} // namespace quenli::ui::kit
