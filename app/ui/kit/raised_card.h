#pragma once

#include <QWidget>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {

/// A card in the surface colour raised over what lies under it (the panel of
/// a drop-down): rounded by `radius`, with an optional thin border in the
/// muted colour. A press on it stays on it, never reaching a dialog's barrier.
class RaisedCard final : public QWidget {
    Q_OBJECT
public:
    RaisedCard(config::ThemeManager &theme, int radius, bool outlined, QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    int m_radius;
    bool m_outlined;
};

} // namespace quenli::ui::kit
