#pragma once

#include <QVariantAnimation>
#include <QWidget>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {

/// A centred turning arc in the accent colour while something loads; it
/// turns only while shown.
class Spinner final : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(config::ThemeManager &theme, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    QVariantAnimation m_turn;
};

} // namespace quenli::ui::kit
