#pragma once

#include <QObject>

namespace quenli::ui::kit {

/// Marks a button whose holder answers its keys itself (a list's row).
inline constexpr char kOwnKeysProperty[] = "ownKeys";

/// Enter (or keypad Enter) on a focused button presses it, as Space does,
/// everywhere in the application: the sign-in page's "Log In" reached by
/// Tab, a row of a settings page, a dialog's button.
class EnterPressesButtons final : public QObject {
    Q_OBJECT
public:
    /// Watches every widget of the application while it exists.
    explicit EnterPressesButtons(QObject *parent = nullptr);
    ~EnterPressesButtons() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace quenli::ui::kit
