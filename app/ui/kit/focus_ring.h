#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {

/// The keyboard focus indicator of the whole application: while the focus
/// was reached with Tab or Shift+Tab, a ring in the theme's accent is drawn
/// just inside the focused control; focus given by a click, and any press
/// of the pointer, take it away. A control may round it to its own shape
/// with the property "focusRadius" (pixels).
class FocusRing final : public QObject {
    Q_OBJECT
public:
    /// Watches every widget of the application while it exists.
    explicit FocusRing(config::ThemeManager &theme, QObject *parent = nullptr);
    ~FocusRing() override;

    /// The control the ring is drawn on, or none.
    QWidget *target() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showOn(QWidget *target);
    void hideRing();

    config::ThemeManager &m_theme;
    QPointer<QWidget> m_ring;
};

} // namespace quenli::ui::kit
