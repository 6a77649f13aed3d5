#pragma once

#include "ui/kit/nav_glyphs.h"

#include <QToolButton>

#include <optional>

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
    /// The glyph's colour instead of the muted one (a red "Uninstall").
    void setInk(std::optional<QColor> ink);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    NavGlyph m_glyph;
    int m_side = 16;
    std::optional<QColor> m_ink;
};

} // namespace quenli::ui::kit
