/*
 * Two one-line composers, one for a channel and one for a direct conversation, built from the same
 * field and error label. Enter trims the text, clears the field and starts a coroutine that awaits
 * the message service; a failure brings the text back with an error above the field. One send runs
 * at a time in each composer, and the coroutine checks that its widget still exists before
 * touching it after the wait.
 */
#include "ui/messages/message_input.h"

#include "config/theme_manager.h"
#include "core/error_zone.h"
#include "models/permission.h"
#include "providers/auth_providers.h"
#include "providers/message_providers.h"
#include "providers/permission_providers.h"
#include "state/verbs.h"
#include "utils/friendly_error.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>

namespace quenli::ui::messages {

namespace {

// Lays out the error label above the field and hands it back through `error`. Both belong to
// `parent`, and the label takes no room while hidden.
QLineEdit *composerField(QWidget *parent, config::ThemeManager &theme, QLabel *&error)
{
    auto *layout = new QVBoxLayout(parent);
    layout->setContentsMargins(16, 4, 16, 16);
    layout->setSpacing(4);
    error = new QLabel(parent);
    error->setObjectName(QStringLiteral("composer.error"));
    // An error text holding markup characters is shown as written instead of being read as rich
    // text.
    error->setTextFormat(Qt::PlainText);
    error->setWordWrap(true);
    QPalette palette = error->palette();
    palette.setColor(QPalette::WindowText, theme.current().extension.errorForeground);
    error->setPalette(palette);
    error->hide();
    layout->addWidget(error);
    auto *field = new QLineEdit(parent);
    field->setObjectName(QStringLiteral("composer.field"));
    field->setMaxLength(kMessageMaxLength);
    field->setMinimumHeight(44);
    field->setTextMargins(8, 0, 8, 0);
    const auto &t = theme.current();
    field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                                        " border-radius: 8px; }")
                             .arg(t.surface.name(QColor::HexArgb), t.onSurface.name(QColor::HexArgb),
                                 config::withOpacity(t.extension.borderBase, 0.2).name(QColor::HexArgb)));
    layout->addWidget(field);
    return field;
}

} // namespace

MessageInput::MessageInput(panels::PanelDeps deps, QString channelId, QString channelName, QWidget *parent)
    : QWidget(parent)
    , m_deps(deps)
    , m_channelId(std::move(channelId))
    , m_placeholder(QStringLiteral("Message #") + channelName)
{
    setObjectName(QStringLiteral("messageInput"));
    m_field = composerField(this, m_deps.theme, m_error);
    connect(m_field, &QLineEdit::returnPressed, this, &MessageInput::submit);
    auto &mayWrite = m_deps.permissions.hasChannelPermissionProvider(
        providers::ChannelPermissionKey { m_channelId, models::Permission::SendMessages });
    state::watch(this, mayWrite, [this](bool allowed) { showAllowed(allowed); });
}

// Disabling the field also stops Enter from submitting; the placeholder then gives the reason,
// visible while the field is empty.
void MessageInput::showAllowed(bool allowed)
{
    m_field->setEnabled(allowed);
    m_field->setPlaceholderText(
        allowed ? m_placeholder : QStringLiteral("You do not have permission to send messages in this channel."));
}

// Blank text is ignored. Enter during a send does nothing, and what was typed meanwhile stays in
// the field.
void MessageInput::submit()
{
    const QString text = m_field->text().trimmed();
    if (text.isEmpty() || m_sending)
        return;
    m_field->clear();
    // A QCoro task starts running at once, so m_sending is set before control returns here and a
    // second Enter finds it.
    core::detach(m_deps.zone, send(text));
}

// `text` is taken by value because the coroutine outlives submit, whose local string is gone after
// the first suspension.
QCoro::Task<> MessageInput::send(QString text)
{
    // The widget can be destroyed while the send is awaited, for instance when the view changes.
    // After the wait no member may be used until this pointer is checked.
    QPointer<MessageInput> guard(this);
    m_sending = true;
    m_error->hide();
    // Holding the exception lets success and failure share the widget check and the reset of
    // m_sending, without which the composer would refuse every later message.
    std::exception_ptr failure;
    try {
        auto task = m_deps.messages.messageServiceProvider.get().sendMessage(m_channelId, text);
        co_await task;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard)
        co_return;
    m_sending = false;
    if (failure) {
        // The text goes back only into an empty field: if "hi" fails after the user began typing
        // "yo", "yo" stays.
        if (m_field->text().isEmpty())
            m_field->setText(text);
        m_error->setText(QStringLiteral("Failed to send message. ") + utils::friendlyError(failure));
        m_error->show();
    }
}

DmMessageInput::DmMessageInput(panels::PanelDeps deps, QString friendId, QWidget *parent)
    : QWidget(parent)
    , m_deps(deps)
    , m_friendId(std::move(friendId))
{
    setObjectName(QStringLiteral("dmMessageInput"));
    m_field = composerField(this, m_deps.theme, m_error);
    state::watch(this, m_deps.auth.userCacheProvider, [this](const auto &users) {
        // A friend not in the cache yet gives just "Message @"; the name is filled in when the
        // cache changes.
        const auto user = users ? users->value(m_friendId) : std::nullopt;
        m_field->setPlaceholderText(QStringLiteral("Message @") + (user ? panels::shownName(*user) : QString()));
    });
    connect(m_field, &QLineEdit::returnPressed, this, &DmMessageInput::submit);
}

void DmMessageInput::submit()
{
    const QString text = m_field->text().trimmed();
    if (text.isEmpty() || m_sending)
        return;
    m_field->clear();
    core::detach(m_deps.zone, send(text));
}

QCoro::Task<> DmMessageInput::send(QString text)
{
    QPointer<DmMessageInput> guard(this);
    m_sending = true;
    m_error->hide();
    std::exception_ptr failure;
    try {
        // The text comes before the recipient here, while sendMessage takes the channel first.
        // Both are strings, so a swap could go unnoticed by the compiler.
        auto task = m_deps.messages.messageServiceProvider.get().sendDirectMessage(text, m_friendId);
        co_await task;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard)
        co_return;
    m_sending = false;
    if (failure) {
        // As in the channel composer, newer typing wins over the failed text.
        if (m_field->text().isEmpty())
            m_field->setText(text);
        m_error->setText(QStringLiteral("Failed to send message. ") + utils::friendlyError(failure));
        m_error->show();
    }
}

} // namespace quenli::ui::messages
