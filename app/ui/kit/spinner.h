#pragma once

#include "ui/kit/text_styles.h"

#include <QVariantAnimation>
#include <QWidget>

#include <optional>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {

/// A centred turning arc (24 across, stroke 2, in the accent colour unless
/// told otherwise) while something loads; it turns only while shown.
class Spinner final : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(config::ThemeManager &theme, QWidget *parent = nullptr);

    void setRing(double diameter, double stroke);
    /// A colour of the theme's text colours.
    void setTint(TextColor tint);
    /// A fixed colour instead of the theme's.
    void setFixedColor(std::optional<QColor> colour);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    /// The ring's box with its stroke.
    QRectF ring() const;

    config::ThemeManager &m_theme;
    QVariantAnimation m_turn;
    double m_diameter = 24;
    double m_stroke = 2;
    TextColor m_tint = TextColor::Accent;
    std::optional<QColor> m_fixed;
};

} // namespace quenli::ui::kit
