#include "ui/messages/pinned_messages_panel.h"

#include "config/theme_manager.h"
#include "core/error_zone.h"
#include "providers/auth_providers.h"
#include "providers/message_providers.h"
#include "providers/server_providers.h"
#include "state/verbs.h"
#include "ui/panels/icons.h"
#include "utils/friendly_error.h"
#include "utils/timestamp.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace quenli::ui::messages {

PinnedMessagesPanel::PinnedMessagesPanel(panels::PanelDeps deps, bool isDm, std::optional<QString> dmFriendId,
    std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
    , m_deps(deps)
    , m_isDm(isDm)
    , m_dmFriendId(std::move(dmFriendId))
    , m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("pinnedPanel"));
    const auto &ext = m_deps.theme.current().extension;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 10, 8, 10);
    auto *glyph = new QLabel(this);
    QPixmap pin(18, 18);
    pin.fill(Qt::transparent);
    {
        QPainter painter(&pin);
        panels::paintIcon(painter, panels::Icon::Pin, QRectF(1, 1, 16, 16), ext.accent);
    }
    glyph->setPixmap(pin);
    header->addWidget(glyph);
    auto *title = new QLabel(QStringLiteral("Pinned Messages"), this);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    QPalette accent = title->palette();
    accent.setColor(QPalette::WindowText, ext.accent);
    title->setPalette(accent);
    header->addWidget(title);
    header->addStretch(1);
    auto *close = new panels::IconButton(m_deps.theme, panels::Icon::Close, this);
    close->setObjectName(QStringLiteral("pinnedPanel.close"));
    close->setToolTip(QStringLiteral("Close"));
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    header->addWidget(close);
    outer->addLayout(header);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1; border: none;")
                               .arg(config::withOpacity(ext.borderBase, 0.2).name(QColor::HexArgb)));
    outer->addWidget(divider);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("pinnedPanel.error"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setContentsMargins(16, 6, 16, 0);
    QPalette errorPalette = m_error->palette();
    errorPalette.setColor(QPalette::WindowText, ext.errorForeground);
    m_error->setPalette(errorPalette);
    m_error->hide();
    outer->addWidget(m_error);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("pinnedPanel.status"));
    m_status->setAlignment(Qt::AlignCenter);
    QPalette muted = m_status->palette();
    muted.setColor(QPalette::WindowText, ext.mutedForeground);
    m_status->setPalette(muted);
    outer->addWidget(m_status, 1);

    auto *scroll = m_scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("pinnedPanel.list"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto *host = new QWidget(scroll);
    m_list = new QVBoxLayout(host);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(0);
    m_list->addStretch(1);
    scroll->setWidget(host);
    // The scroll area paints its content's background; the panel's own shows through.
    host->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);

    auto queue = [this](const auto &...) {
        if (m_rebuildQueued)
            return;
        m_rebuildQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_rebuildQueued = false;
            rebuild();
        });
    };
    if (m_isDm)
        state::watch(this, m_deps.messages.pinnedDmMessagesProvider, queue);
    else
        state::watch(this, m_deps.messages.pinnedMessagesProvider, queue);
    state::watch(this, m_deps.auth.userCacheProvider, queue);
    state::watch(this, m_deps.auth.currentUserProvider, queue);
    rebuild();
    // The first build shows what the holder held; the load follows.
    QTimer::singleShot(0, this, &PinnedMessagesPanel::load);
}

void PinnedMessagesPanel::load()
{
    if (m_isDm) {
        const auto &me = m_deps.auth.currentUserProvider.read();
        if (me && m_dmFriendId)
            core::detach(m_deps.zone, m_deps.messages.pinnedDmMessagesProvider.get().load(me->id, *m_dmFriendId));
        return;
    }
    const auto &channelId = m_deps.servers.selectedChannelIdProvider.read();
    if (channelId)
        core::detach(m_deps.zone, m_deps.messages.pinnedMessagesProvider.get().load(*channelId));
}

void PinnedMessagesPanel::rebuild()
{
    while (m_list->count() > 1) {
        QLayoutItem *item = m_list->takeAt(0);
        delete item->widget();
        delete item;
    }
    bool loading = false;
    int at = 0;
    if (m_isDm) {
        const auto &pinned = m_deps.messages.pinnedDmMessagesProvider.read();
        loading = pinned.isLoading;
        for (const models::DirectMessage &message : pinned.messages)
            m_list->insertWidget(at++, item(message.id, message.senderId, message.content, message.createdAt));
    } else {
        const auto &pinned = m_deps.messages.pinnedMessagesProvider.read();
        loading = pinned.isLoading;
        for (const models::Message &message : pinned.messages)
            m_list->insertWidget(at++, item(message.id, message.userId, message.content, message.createdAt));
    }
    const bool empty = at == 0;
    m_status->setText(loading ? QStringLiteral("Loading...") : QStringLiteral("No pinned messages"));
    m_status->setVisible(loading || empty);
    m_scroll->setVisible(!loading && !empty);
}

QWidget *PinnedMessagesPanel::item(
    const QString &id, const QString &senderId, const std::optional<QString> &content, core::UtcTime createdAt)
{
    const auto &ext = m_deps.theme.current().extension;
    const auto users = m_deps.auth.userCacheProvider.read();
    const auto sender = users ? users->value(senderId) : std::nullopt;
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("pinnedPanel.item.") + id);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 10, 12, 10);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    auto *heading = new QHBoxLayout;
    auto *name = new QLabel(sender ? panels::shownName(*sender) : QStringLiteral("Unknown"), row);
    name->setTextFormat(Qt::PlainText);
    QFont nameFont = name->font();
    nameFont.setWeight(QFont::DemiBold);
    name->setFont(nameFont);
    QPalette accent = name->palette();
    accent.setColor(QPalette::WindowText, ext.accent);
    name->setPalette(accent);
    heading->addWidget(name);
    auto *time = new QLabel(utils::formatTimestamp(createdAt), row);
    QFont timeFont = time->font();
    timeFont.setPixelSize(11);
    time->setFont(timeFont);
    QPalette muted = time->palette();
    muted.setColor(QPalette::WindowText, ext.mutedForeground);
    time->setPalette(muted);
    heading->addWidget(time);
    heading->addStretch(1);
    column->addLayout(heading);
    if (content && !content->isEmpty()) {
        auto *text = new QLabel(*content, row);
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        QFont textFont = text->font();
        textFont.setPixelSize(13);
        text->setFont(textFont);
        column->addWidget(text);
    }
    layout->addLayout(column, 1);
    if (m_deps.auth.currentUserProvider.read()) {
        auto *unpinButton = new panels::IconButton(m_deps.theme, panels::Icon::Pin, row);
        unpinButton->setObjectName(QStringLiteral("pinnedPanel.unpin"));
        unpinButton->setToolTip(QStringLiteral("Unpin"));
        connect(unpinButton, &QAbstractButton::clicked, this, [this, id] { core::detach(m_deps.zone, unpin(id)); });
        layout->addWidget(unpinButton, 0, Qt::AlignTop);
    }
    return row;
}

QCoro::Task<> PinnedMessagesPanel::unpin(QString messageId)
{
    QPointer<PinnedMessagesPanel> guard(this);
    auto &messages = m_deps.messages;
    std::exception_ptr failure;
    try {
        if (m_isDm) {
            auto task = messages.messageServiceProvider.get().unpinDirectMessage(messageId);
            co_await task;
        } else {
            auto task = messages.messageServiceProvider.get().unpinMessage(messageId);
            co_await task;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard)
        co_return;
    if (failure) {
        m_error->setText(QStringLiteral("Failed to unpin. ") + utils::friendlyError(failure));
        m_error->show();
        co_return;
    }
    // The open conversation's row loses its pin mark too.
    if (m_isDm) {
        messages.pinnedDmMessagesProvider.get().removePinned(messageId);
        const QList<models::DirectMessage> held = messages.dmMessagesProvider.read().messages;
        for (const models::DirectMessage &message : held) {
            if (message.id == messageId)
                messages.dmMessagesProvider.get().updateMessage(message.withoutPin());
        }
    } else {
        messages.pinnedMessagesProvider.get().removePinned(messageId);
        const QList<models::Message> held = messages.channelMessagesProvider.read().messages;
        for (const models::Message &message : held) {
            if (message.id == messageId)
                messages.channelMessagesProvider.get().updateMessage(message.withoutPin());
        }
    }
}

void PinnedMessagesPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_deps.theme.current().surface);
}

} // namespace quenli::ui::messages
