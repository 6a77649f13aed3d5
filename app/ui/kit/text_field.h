#pragma once

#include <QLineEdit>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {

/// An outlined single-line field of a dialog; `hint` stands in it while empty.
class TextField final : public QLineEdit {
    Q_OBJECT
public:
    TextField(config::ThemeManager &theme, const QString &hint, QWidget *parent = nullptr);

    /// The hint's opacity of the text colour (the muted colour by default).
    void setHintOpacity(double opacity);

private:
    void applyTheme();

    config::ThemeManager &m_theme;
    double m_hintOpacity = -1;
};

} // namespace quenli::ui::kit
