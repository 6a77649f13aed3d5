#pragma once

#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::updates {

/// A 6-pixel progress bar with round ends: filled to the fraction, or a
/// sliding segment while no fraction is known.
class ProgressLine final : public QWidget {
public:
    ProgressLine(config::ThemeManager &theme, QWidget *parent = nullptr);

    void setFraction(std::optional<double> fraction);
    std::optional<double> fraction() const { return m_fraction; }
    bool isIndeterminate() const { return !m_fraction.has_value(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    QVariantAnimation *m_slide;
    std::optional<double> m_fraction;
};

} // namespace quenli::ui::updates
