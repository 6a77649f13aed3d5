#pragma once

#include "ui/kit/nav_glyphs.h"

#include <QToolButton>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {

/// A small flat button showing one glyph in the muted colour (copy, expire, remove).
class GlyphButton final : public QToolButton {
    Q_OBJECT
public:
    GlyphButton(config::ThemeManager &theme, NavGlyph glyph, const QString &toolTip, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    NavGlyph m_glyph;
};

} // namespace quenli::ui::kit
