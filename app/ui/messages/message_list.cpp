/*
 * Fills a rows view with the messages of the selected channel or the selected friend. Each list
 * watches its message holder, the user cache and the selection; a change in one of them queues a
 * rebuild, which reads all three afresh and hands the view a complete set of rows. Messages are
 * shown only when the holder's loaded key matches the selection, so one conversation's messages
 * don't appear under another.
 */
#include "ui/messages/message_list.h"

#include "providers/auth_providers.h"
#include "providers/message_providers.h"
#include "providers/server_providers.h"
#include "providers/social_providers.h"
#include "state/verbs.h"
#include "ui/messages/message_rows_view.h"
#include "utils/timestamp.h"

#include <QTimer>
#include <QVBoxLayout>

namespace quenli::ui::messages {

namespace {

// An author missing from the cache is shown as "..." and not as a bot; the rebuild after a cache
// change puts the name in.
MessageRow authorRow(const std::shared_ptr<const providers::UserMap> &users, const QString &authorId)
{
    MessageRow row;
    const auto user = users ? users->value(authorId) : std::nullopt;
    row.author = user ? panels::shownName(*user) : QStringLiteral("...");
    row.authorIsBot = user && user->isBot;
    return row;
}

// Serves channel and direct messages alike, as both have the fields read here. The author's id is
// passed separately because the two types name it differently.
template <class M>
MessageRow messageRow(const std::shared_ptr<const providers::UserMap> &users, const QString &authorId, const M &message)
{
    MessageRow row = authorRow(users, authorId);
    row.id = message.id;
    row.time = utils::formatTimestamp(message.createdAt);
    row.text = rowText(message);
    row.pinned = message.pinnedAt.has_value();
    return row;
}

MessageRowsView *fill(QWidget *self, config::ThemeManager &theme, const QString &empty)
{
    auto *layout = new QVBoxLayout(self);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *view = new MessageRowsView(theme, self);
    view->setEmptyText(empty);
    layout->addWidget(view);
    return view;
}

} // namespace

MessageList::MessageList(panels::PanelDeps deps, QWidget *parent)
    : QWidget(parent)
    , m_deps(deps)
{
    setObjectName(QStringLiteral("messageList"));
    m_view = fill(this, m_deps.theme, QStringLiteral("No messages yet. Say hello!"));
    // Gathers changes that arrive together into one rebuild: if the selection and the messages
    // change in the same turn of the event loop, the first queues the timer and the second finds
    // the flag set. With `this` as its context, the timer is dropped if the list is destroyed
    // first.
    auto queue = [this](const auto &...) {
        if (m_rebuildQueued)
            return;
        m_rebuildQueued = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before the rebuild, so a change made during it queues another one.
            m_rebuildQueued = false;
            rebuild();
        });
    };
    state::watch(this, m_deps.messages.channelMessagesProvider, queue);
    state::watch(this, m_deps.auth.userCacheProvider, queue);
    state::watch(this, m_deps.servers.selectedChannelIdProvider, queue);
    // Fills the list during construction; queued rebuilds wait for the event loop.
    rebuild();
}

void MessageList::rebuild()
{
    auto &holder = m_deps.messages.channelMessagesProvider;
    const auto &channelId = m_deps.servers.selectedChannelIdProvider.read();
    const auto &conversation = holder.read();
    // Until the selected channel's page is in, the holder may still hold the previous one.
    const bool current = channelId && holder.get().loadedKey() == channelId;
    QList<MessageRow> rows;
    const auto users = m_deps.auth.userCacheProvider.read();
    if (current) {
        for (const models::Message &message : conversation.messages)
            rows.append(messageRow(users, message.userId, message));
    }
    // With no channel selected the view has no empty text, as there is nothing to say hello to.
    m_view->setEmptyText(channelId ? QStringLiteral("No messages yet. Say hello!") : QString());
    // The loading state counts only when it belongs to the selected channel, like the rows.
    m_view->setRows(rows, current && conversation.isLoading);
}

DmMessageList::DmMessageList(panels::PanelDeps deps, QWidget *parent)
    : QWidget(parent)
    , m_deps(deps)
{
    setObjectName(QStringLiteral("dmMessageList"));
    m_view = fill(this, m_deps.theme, QStringLiteral("This is the beginning of your conversation."));
    auto queue = [this](const auto &...) {
        if (m_rebuildQueued)
            return;
        m_rebuildQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_rebuildQueued = false;
            rebuild();
        });
    };
    state::watch(this, m_deps.messages.dmMessagesProvider, queue);
    state::watch(this, m_deps.auth.userCacheProvider, queue);
    state::watch(this, m_deps.social.selectedFriendIdProvider, queue);
    rebuild();
}

void DmMessageList::rebuild()
{
    auto &holder = m_deps.messages.dmMessagesProvider;
    const auto &friendId = m_deps.social.selectedFriendIdProvider.read();
    const auto &conversation = holder.read();
    const auto &key = holder.get().loadedKey();
    // False when no friend is selected or nothing is loaded. The key is a structure here, so just
    // its friend is compared with the selection.
    const bool current = friendId && key && key->friendId == *friendId;
    QList<MessageRow> rows;
    const auto users = m_deps.auth.userCacheProvider.read();
    if (current) {
        for (const models::DirectMessage &message : conversation.messages)
            rows.append(messageRow(users, message.senderId, message));
    }
    // The empty text stays as the constructor set it, whether or not a friend is selected.
    m_view->setRows(rows, current && conversation.isLoading);
}

} // namespace quenli::ui::messages
