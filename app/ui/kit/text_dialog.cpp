/*
 * Builds a one-field dialog and waits, as a coroutine, until it is answered. Both buttons end it
 * through the frame: one dismisses it, the other finishes it with the trimmed text, and the answer
 * goes back to the caller.
 */
#include "ui/kit/text_dialog.h"

#include "ui/kit/adaptive_dialog.h"
#include "ui/kit/dialog_button.h"
#include "ui/kit/text_field.h"
#include "ui/kit/text_styles.h"

#include <QTimer>
#include <QVBoxLayout>

namespace quenli::ui::kit {

// The layer and the theme are held by reference and must outlive the dialog.
QCoro::Task<std::optional<QString>> askText(OverlayLayer &layer, config::ThemeManager &theme, TextRequest request)
{
    // A labelled field (no hint opacity given) keeps its label above it while typed in.
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *field = new TextField(theme, request.hintOpacity ? request.label : QString(), body);
    field->setObjectName(request.name + QStringLiteral(".field"));
    field->setMinimumWidth(320);
    field->setText(request.initial);
    if (request.hintOpacity)
        field->setHintOpacity(*request.hintOpacity);
    else
        column->addWidget(new TextLabel(theme, TextRole::Caption, request.label, body));
    column->addWidget(field);
    auto *cancel = new DialogButton(theme, QStringLiteral("Cancel"), DialogButton::Style::Text);
    cancel->setObjectName(request.name + QStringLiteral(".cancel"));
    auto *submit = new DialogButton(theme, request.submitLabel, DialogButton::Style::Filled);
    submit->setObjectName(request.name + QStringLiteral(".submit"));
    submit->setDefault(request.submitOnEnter);
    auto *frame = new AdaptiveDialogContent(theme, request.title, body, { cancel, submit }, false);
    QObject::connect(cancel, &QAbstractButton::clicked, frame, [frame] { dismissDialog(frame); });
    // A field with only spaces is handed on as an empty string, so a caller that needs some text
    // has to check for it.
    QObject::connect(
        submit, &QAbstractButton::clicked, frame, [frame, field] { finishDialog(frame, field->text().trimmed()); });
    // Awaited only after the focus is queued: awaiting it right here would hold the focus back
    // until the dialog had ended.
    auto answer = showAdaptiveQuenliDialog<QString>(layer, frame, request.name);
    // Focused once the dialog has taken the focus for itself.
    QTimer::singleShot(0, field, [field] { field->setFocus(); });
    co_return co_await std::move(answer);
}

} // namespace quenli::ui::kit
