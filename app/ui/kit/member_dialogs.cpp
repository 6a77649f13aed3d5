/*
 * Asks for confirmation before a member is kicked or banned and hands the answer back as a task.
 * Kicking fits the ready-made confirm dialog, while banning builds its own body because it also
 * collects a reason.
 */
#include "ui/kit/member_dialogs.h"

#include "ui/kit/adaptive_dialog.h"
#include "ui/kit/confirm_dialog.h"
#include "ui/kit/dialog_button.h"
#include "ui/kit/text_field.h"
#include "ui/kit/text_styles.h"

#include <QVBoxLayout>

namespace quenli::ui::kit {

QCoro::Task<bool> askKickMember(OverlayLayer &layer, config::ThemeManager &theme, QString name)
{
    return showConfirmDialog(layer, theme,
        { QStringLiteral("kickMember"), QStringLiteral("Kick Member"),
            QStringLiteral("Kick %1 from the server?").arg(name), QStringLiteral("Kick") });
}

QCoro::Task<std::optional<QString>> askBanMember(OverlayLayer &layer, config::ThemeManager &theme, QString name)
{
    // The prefix of the object names below, and the name the dialog is shown under.
    const QString dialog = QStringLiteral("banMember");
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *text = new TextLabel(theme, TextRole::Subtitle, QStringLiteral("Ban %1 from the server?").arg(name), body);
    text->setObjectName(dialog + QStringLiteral(".text"));
    text->setWordWrap(true);
    column->addWidget(text);
    column->addSpacing(10);
    column->addWidget(new TextLabel(theme, TextRole::Caption, QStringLiteral("Reason (optional)"), body));
    auto *field = new TextField(theme, QString(), body);
    field->setObjectName(dialog + QStringLiteral(".reason"));
    field->setMinimumWidth(320);
    column->addWidget(field);
    // The buttons are made without a parent and handed to the frame together with the body.
    auto *cancel = new DialogButton(theme, QStringLiteral("Cancel"), DialogButton::Style::Text);
    cancel->setObjectName(dialog + QStringLiteral(".cancel"));
    auto *confirm = new DialogButton(theme, QStringLiteral("Ban"), DialogButton::Style::Danger);
    confirm->setObjectName(dialog + QStringLiteral(".confirm"));
    confirm->setDefault(true);
    auto *frame = new AdaptiveDialogContent(theme, QStringLiteral("Ban Member"), body, { cancel, confirm }, false);
    // The frame is the context of both connections, so they end with it and the captured pointers
    // are not used after it is gone.
    QObject::connect(cancel, &QAbstractButton::clicked, frame, [frame] { dismissDialog(frame); });
    // The text is read at the moment of the click, while the field still exists. An empty reason
    // still counts as confirmed, so callers must test whether there is a value, not whether the
    // text is empty.
    QObject::connect(confirm, &QAbstractButton::clicked, frame, [frame, field] { finishDialog(frame, field->text()); });
    auto answer = showAdaptiveQuenliDialog<QString>(layer, frame, dialog);
    co_return co_await std::move(answer);
}

} // namespace quenli::ui::kit
