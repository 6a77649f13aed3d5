#pragma once

#include "ui/kit/nav_glyphs.h"

#include <QAbstractButton>

#include <optional>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {

/// The red of confirming buttons of destructive dialogs.
inline constexpr QRgb kDangerButtonColor = 0xFFF44336;

/// A button of a dialog's action row: a text button, a filled one in the
/// accent colour, an outlined one, or a filled red one for destructive
/// confirmations. While busy it shows a small progress ring instead of its text.
class DialogButton final : public QAbstractButton {
    Q_OBJECT
public:
    enum class Style { Text, Filled, Outlined, Danger };

    DialogButton(config::ThemeManager &theme, const QString &label, Style style, QWidget *parent = nullptr);

    Style style() const { return m_style; }
    void setBusy(bool busy);
    /// A glyph before the label ("Create Role" with a plus).
    void setGlyph(std::optional<NavGlyph> glyph);
    /// The ink (and outline) of text and outlined buttons instead of the
    /// accent, and of any button's text while it is disabled.
    void setInk(std::optional<QColor> ink);
    bool isBusy() const { return m_busy; }
    /// The dialog's primary action, which Enter presses (see `Modal`).
    void setDefault(bool primary);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    config::ThemeManager &m_theme;
    Style m_style;
    bool m_busy = false;
    std::optional<NavGlyph> m_glyph;
    std::optional<QColor> m_ink;
    int m_spinTimer = 0;
    int m_spinAngle = 0;
};

} // namespace quenli::ui::kit
