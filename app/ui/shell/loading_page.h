#pragma once

#include <QWidget>

class QVariantAnimation;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::shell {

/// An empty page with one centred circular progress indicator.
class LoadingPage final : public QWidget {
public:
    explicit LoadingPage(config::ThemeManager &theme, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    QVariantAnimation *m_spin;
};

} // namespace quenli::ui::shell
