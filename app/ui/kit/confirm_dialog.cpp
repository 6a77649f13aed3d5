/*
 * Builds a text with two buttons, shows them as a modal dialog and suspends until it is answered.
 * Each button ends the dialog through finishDialog() with its own result, which the awaiting
 * coroutine then returns.
 */
#include "ui/kit/confirm_dialog.h"

#include "ui/kit/adaptive_dialog.h"
#include "ui/kit/dialog_button.h"
#include "ui/kit/text_styles.h"

namespace quenli::ui::kit {

QCoro::Task<bool> showConfirmDialog(OverlayLayer &layer, config::ThemeManager &theme, ConfirmRequest request)
{
    auto *text = new TextLabel(theme, TextRole::Subtitle, request.text);
    text->setObjectName(request.name + QStringLiteral(".text"));
    text->setWordWrap(true);
    text->setMinimumWidth(320);
    auto *cancel = new DialogButton(theme, QStringLiteral("Cancel"), DialogButton::Style::Text);
    cancel->setObjectName(request.name + QStringLiteral(".cancel"));
    auto *confirm = new DialogButton(theme, request.confirmLabel, request.confirmStyle);
    confirm->setObjectName(request.name + QStringLiteral(".confirm"));
    confirm->setDefault(true);
    auto *frame = new AdaptiveDialogContent(theme, request.title, text, { cancel, confirm }, false);
    // The frame is the connection's context, so the handler cannot run once the frame it captured
    // is gone.
    QObject::connect(cancel, &QAbstractButton::clicked, frame, [frame] { finishDialog(frame, false); });
    QObject::connect(confirm, &QAbstractButton::clicked, frame, [frame] { finishDialog(frame, true); });
    const std::optional<bool> answer = co_await showAdaptiveQuenliDialog<bool>(layer, frame, request.name);
    // A dialog that ends without either button's result has no value, which counts as a refusal.
    co_return answer.value_or(false);
}

} // namespace quenli::ui::kit
