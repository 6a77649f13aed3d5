#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {

class OverlayLayer;

/// A dialog that asks for one line of text.
struct TextRequest {
    /// The dialog's object name; its parts are "<name>.field", "<name>.cancel" and "<name>.submit".
    QString name;
    QString title;
    /// The field's label above it, or with `hintOpacity` the hint inside it.
    QString label;
    QString submitLabel;
    /// What the field starts with.
    QString initial;
    std::optional<double> hintOpacity;
};

/// Cancel, Escape and the barrier end it without a value, the filled button
/// with the field's text trimmed. The field has the focus; Enter in it
/// submits nothing.
[[nodiscard]] QCoro::Task<std::optional<QString>> askText(
    OverlayLayer &layer, config::ThemeManager &theme, TextRequest request);

} // namespace quenli::ui::kit
