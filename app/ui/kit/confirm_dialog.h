#pragma once

#include "ui/kit/dialog_button.h"
#include "ui/kit/text_styles.h"

#include <QCoroTask>
#include <QString>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {

class OverlayLayer;

/// What a destructive action asks before it runs.
struct ConfirmRequest {
    /// The dialog's object name; its buttons are "<name>.cancel" and "<name>.confirm".
    QString name;
    QString title;
    QString text;
    QString confirmLabel;
    /// Red unless the action is mild enough for the accent ("Remove" of an avatar).
    DialogButton::Style confirmStyle = DialogButton::Style::Danger;
    /// A consequence spelled out under the title reads quieter (13 px, muted).
    TextRole textRole = TextRole::Subtitle;
    TextColor textColor = TextColor::Normal;
};

/// Asks in a modal dialog with "Cancel" and a confirming button: true
/// only when the user confirmed; Cancel, Escape and the barrier give false.
[[nodiscard]] QCoro::Task<bool> showConfirmDialog(
    OverlayLayer &layer, config::ThemeManager &theme, ConfirmRequest request);

} // namespace quenli::ui::kit
