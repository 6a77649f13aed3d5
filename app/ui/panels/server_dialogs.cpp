#include "ui/panels/server_dialogs.h"

#include "ui/kit/adaptive_dialog.h"
#include "ui/kit/confirm_dialog.h"
#include "ui/kit/dialog_button.h"
#include "ui/kit/text_field.h"
#include "ui/kit/text_styles.h"
#include "ui/panels/delete_server_dialog.h"

#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

namespace quenli::ui::panels {

namespace {

/// A one-field dialog: Cancel ends it without a value, the filled button
/// with the trimmed text. Enter in the field submits nothing.
QCoro::Task<std::optional<QString>> askText(kit::OverlayLayer &layer, config::ThemeManager &theme, QString name,
    QString title, QString hint, QString submitLabel, std::optional<double> hintOpacity)
{
    // A labelled field (no hint opacity given) keeps its label above it while typed in.
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *field = new kit::TextField(theme, hintOpacity ? hint : QString(), body);
    field->setObjectName(name + QStringLiteral(".field"));
    field->setMinimumWidth(320);
    if (hintOpacity)
        field->setHintOpacity(*hintOpacity);
    else
        column->addWidget(new kit::TextLabel(theme, kit::TextRole::Caption, hint, body));
    column->addWidget(field);
    auto *cancel = new kit::DialogButton(theme, QStringLiteral("Cancel"), kit::DialogButton::Style::Text);
    cancel->setObjectName(name + QStringLiteral(".cancel"));
    auto *submit = new kit::DialogButton(theme, submitLabel, kit::DialogButton::Style::Filled);
    submit->setObjectName(name + QStringLiteral(".submit"));
    auto *frame = new kit::AdaptiveDialogContent(theme, title, body, { cancel, submit }, false);
    QObject::connect(cancel, &QAbstractButton::clicked, frame, [frame] { kit::dismissDialog(frame); });
    QObject::connect(submit, &QAbstractButton::clicked, frame,
        [frame, field] { kit::finishDialog(frame, field->text().trimmed()); });
    auto answer = kit::showAdaptiveQuenliDialog<QString>(layer, frame, name);
    // Focused once the dialog has taken the focus for itself.
    QTimer::singleShot(0, field, [field] { field->setFocus(); });
    co_return co_await std::move(answer);
}

} // namespace

QString inviteCodeFromText(const QString &text)
{
    static const QRegularExpression prefix(QStringLiteral("^invite:\\s*"), QRegularExpression::CaseInsensitiveOption);
    QString code = text;
    code.remove(prefix);
    return code;
}

QCoro::Task<std::optional<QString>> askServerName(kit::OverlayLayer &layer, config::ThemeManager &theme)
{
    return askText(layer, theme, QStringLiteral("createServer"), QStringLiteral("Create Server"),
        QStringLiteral("Server Name"), QStringLiteral("Create"), std::nullopt);
}

QCoro::Task<std::optional<QString>> askInviteText(kit::OverlayLayer &layer, config::ThemeManager &theme)
{
    return askText(layer, theme, QStringLiteral("joinServer"), QStringLiteral("Join Server"),
        QStringLiteral("Invite code"), QStringLiteral("Join"), 0.3);
}

QCoro::Task<bool> askLeaveServer(kit::OverlayLayer &layer, config::ThemeManager &theme)
{
    return kit::showConfirmDialog(layer, theme,
        { QStringLiteral("leaveServer"), QStringLiteral("Leave Server"),
            QStringLiteral("Are you sure you want to leave this server?"), QStringLiteral("Leave") });
}

QCoro::Task<bool> askDeleteServer(kit::OverlayLayer &layer, config::ThemeManager &theme, QString serverName)
{
    auto *dialog = new DeleteServerDialog(theme, serverName);
    auto answer = kit::showAdaptiveQuenliDialog<bool>(layer, dialog, QStringLiteral("deleteServer.modal"));
    co_return (co_await std::move(answer)).value_or(false);
}

} // namespace quenli::ui::panels
