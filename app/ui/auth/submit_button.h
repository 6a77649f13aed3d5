#pragma once

#include <QPushButton>

class QVariantAnimation;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::auth {

/// The form's full-width 44-pixel button. While loading it cannot be pressed
/// and shows a 20 x 20 spinner instead of its label.
class SubmitButton final : public QPushButton {
    Q_OBJECT
public:
    SubmitButton(const QString &name, const QString &label, config::ThemeManager &theme, QWidget *parent = nullptr);

    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    config::ThemeManager &m_theme;
    QVariantAnimation *m_spin;
    bool m_loading = false;
};

} // namespace quenli::ui::auth
