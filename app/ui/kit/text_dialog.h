#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {

class OverlayLayer;

/// What a one-field dialog shows.
struct TextRequest {
    /// The dialog's object name; its parts are "<name>.field", "<name>.cancel" and "<name>.submit".
    QString name;
    QString title;
    /// The field's label above it, or with `hintOpacity` its faint hint inside it.
    QString label;
    QString submitLabel;
    std::optional<double> hintOpacity;
    /// What the field holds when the dialog opens.
    QString initial;
    /// Whether Enter presses the filled button (some forms take only a click).
    bool submitOnEnter = true;
};

/// A one-field dialog with its field focused: Cancel, Escape and the barrier
/// end it without a value, the filled button (and Enter, unless the request
/// says otherwise) with the trimmed text.
[[nodiscard]] QCoro::Task<std::optional<QString>> askText(
    OverlayLayer &layer, config::ThemeManager &theme, TextRequest request);

} // namespace quenli::ui::kit
