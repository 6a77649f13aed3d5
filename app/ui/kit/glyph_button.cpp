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

void GlyphButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintNavGlyph(p, m_glyph, QRectF(4, 4, 16, 16), m_theme.current().extension.mutedForeground);
}

} // namespace quenli::ui::kit
