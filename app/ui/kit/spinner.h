#pragma once

#include <QVariantAnimation>
#include <QWidget>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {

/// A turning arc in the accent, centred in the widget, while something loads.
class Spinner final : public QWidget {
    Q_OBJECT
public:
    Spinner(config::ThemeManager &theme, QWidget *parent = nullptr, int diameter = 24);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    QVariantAnimation m_turn;
    int m_diameter;
};

} // namespace quenli::ui::kit
