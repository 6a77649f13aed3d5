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

    /// The glyph's side (16 by default); the button keeps 4 pixels around it.
    void setGlyphSide(int side);
    /// Drawn in the error colour: the button removes or punishes (kick, ban).
    void setDanger(bool danger);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    NavGlyph m_glyph;
    int m_side = 16;
    bool m_danger = false;
};

} // namespace quenli::ui::kit
