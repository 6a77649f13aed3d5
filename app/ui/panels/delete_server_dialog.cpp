/*
 * Builds the form that asks for a typed confirmation before a server is deleted: a warning naming
 * the server, a text field, and Cancel and Delete buttons inside a dialog frame. Each edit of the
 * field goes through confirms, which decides whether Delete is enabled, and the same test runs
 * once more on the click. The form deletes nothing itself; it ends its dialog with true or false
 * and leaves the rest to whoever opened it.
 */
#include "ui/panels/delete_server_dialog.h"

#include "ui/kit/adaptive_dialog.h"
#include "ui/kit/dialog_button.h"
#include "ui/kit/text_field.h"
#include "ui/kit/text_styles.h"

#include <QVBoxLayout>

namespace quenli::ui::panels {

DeleteServerDialog::DeleteServerDialog(config::ThemeManager &theme, const QString &serverName, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("deleteServer"));
    auto *body = new QWidget;
    body->setFixedWidth(360);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto *text = new kit::TextLabel(theme, kit::TextRole::Subtitle,
        QStringLiteral("This will permanently delete \"%1\" and all its channels and messages. This cannot be undone.")
            .arg(serverName),
        body);
    text->setObjectName(QStringLiteral("deleteServer.text"));
    text->setWordWrap(true);
    column->addWidget(text);
    auto *label = new kit::TextLabel(theme, kit::TextRole::Caption, QStringLiteral("Type DELETE to confirm"), body);
    column->addWidget(label);
    column->addSpacing(-10);
    m_field = new kit::TextField(theme, QString(), body);
    m_field->setObjectName(QStringLiteral("deleteServer.field"));
    column->addWidget(m_field);

    auto *cancel = new kit::DialogButton(theme, QStringLiteral("Cancel"), kit::DialogButton::Style::Text);
    cancel->setObjectName(QStringLiteral("deleteServer.cancel"));
    m_delete = new kit::DialogButton(theme, QStringLiteral("Delete"), kit::DialogButton::Style::Danger);
    m_delete->setObjectName(QStringLiteral("deleteServer.confirm"));
    // textChanged does not fire for the initial empty text, so the button has to start out
    // disabled.
    m_delete->setEnabled(false);
    m_delete->setDefault(true);
    auto *frame = new kit::AdaptiveDialogContent(
        theme, QStringLiteral("Delete Server"), body, { cancel, m_delete }, false, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    connect(m_field, &QLineEdit::textChanged, this,
        [this](const QString &typed) { m_delete->setEnabled(confirms(typed)); });
    connect(cancel, &QAbstractButton::clicked, this, [this] { kit::finishDialog(this, false); });
    connect(m_delete, &QAbstractButton::clicked, this, [this] {
        // The click tests the text itself and does not lean on the enabled state; if the test
        // fails, the dialog simply stays open.
        if (confirms(m_field->text()))
            kit::finishDialog(this, true);
    });
}

bool DeleteServerDialog::confirms(const QString &typed)
{
    // The comparison is case-sensitive and covers the whole trimmed text: " DELETE " passes,
    // "delete" and "DELETE it" do not.
    return typed.trimmed() == QLatin1String("DELETE");
}

} // namespace quenli::ui::panels
