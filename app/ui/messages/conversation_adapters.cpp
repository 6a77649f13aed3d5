#include "ui/messages/conversation_adapters.h"

#include "core/error_zone.h"
#include "providers/auth_providers.h"
#include "providers/message_providers.h"
#include "providers/permission_providers.h"
#include "providers/server_providers.h"
#include "providers/social_providers.h"
#include "state/verbs.h"
#include "ui/messages/conversation_view.h"
#include "ui/messages/message_list_model.h"

#include <QDesktopServices>
#include <QUrl>

#include <memory>

namespace quenli::ui::messages {

namespace {

struct ChannelSide {
    using Message = models::Message;
    static auto &holder(panels::PanelDeps &deps) { return deps.messages.channelMessagesProvider; }
    static auto &threshold(panels::PanelDeps &deps) { return deps.messages.channelNewMessageThresholdProvider; }
    static auto &selection(panels::PanelDeps &deps) { return deps.servers.selectedChannelIdProvider; }
    /// The conversation the holder holds, when it is the selected one.
    static std::optional<QString> current(panels::PanelDeps &deps)
    {
        const auto &selected = selection(deps).read();
        return selected && holder(deps).get().loadedKey() == selected ? selected : std::nullopt;
    }
    static std::optional<QColor> nameColor(panels::PanelDeps &deps, const QString &userId)
    {
        return deps.permissions.userRoleColorProvider(userId).read();
    }
    static ConversationScreenModel screen(panels::PanelDeps &deps, const auto &state)
    {
        const auto &channel = deps.servers.selectedChannelProvider.read();
        return channelScreenFor({ selection(deps).read().has_value(), current(deps).has_value(), state.isLoading,
            state.messages.size(), channel ? channel->name : QString() });
    }
    static QString objectName() { return QStringLiteral("messageList"); }
};

struct DmSide {
    using Message = models::DirectMessage;
    static auto &holder(panels::PanelDeps &deps) { return deps.messages.dmMessagesProvider; }
    static auto &threshold(panels::PanelDeps &deps) { return deps.messages.dmNewMessageThresholdProvider; }
    static auto &selection(panels::PanelDeps &deps) { return deps.social.selectedFriendIdProvider; }
    static std::optional<QString> current(panels::PanelDeps &deps)
    {
        const auto &selected = selection(deps).read();
        const auto &key = holder(deps).get().loadedKey();
        return selected && key && key->friendId == *selected ? selected : std::nullopt;
    }
    static std::optional<QColor> nameColor(panels::PanelDeps &, const QString &) { return std::nullopt; }
    static ConversationScreenModel screen(panels::PanelDeps &deps, const auto &state)
    {
        const auto &selected = selection(deps).read();
        const auto users = deps.auth.userCacheProvider.read();
        const auto user = selected && users ? users->value(*selected) : std::nullopt;
        return dmScreenFor({ selected.has_value(), current(deps).has_value(), state.isLoading, state.messages.size(),
            user ? std::optional<QString>(user->displayName) : std::nullopt });
    }
    static QString objectName() { return QStringLiteral("dmMessageList"); }
};

template <class M> QList<RowMessage> rowsOf(const QList<M> &messages, qsizetype first, qsizetype count)
{
    QList<RowMessage> rows;
    rows.reserve(count);
    for (qsizetype i = first; i < first + count && i < messages.size(); ++i)
        rows.append(rowMessageOf(messages.at(i)));
    return rows;
}

/// What a list has taken over from its holder so far.
struct Seen {
    std::optional<QString> key;
    quint64 sequence = 0;
};

/// Brings the model from the snapshot it showed to `state`: by the change
/// hint when it follows directly, else by comparing ids.
template <class State> void follow(MessageListModel &model, const State &state, Seen &seen)
{
    using Kind = providers::ConversationChange::Kind;
    const auto &messages = state.messages;
    const auto &change = state.change;
    if (state.sequence != seen.sequence + 1) {
        model.syncRows(rowsOf(messages, 0, messages.size()));
        return;
    }
    switch (change.kind) {
    case Kind::Unchanged:
        break;
    case Kind::Appended:
        model.appendRows(rowsOf(messages, change.first, change.count));
        break;
    case Kind::PrependedPage:
        model.prependRows(rowsOf(messages, 0, change.count));
        break;
    case Kind::Replaced:
        model.replaceRow(rowMessageOf(messages.at(change.first)));
        break;
    case Kind::Removed:
        model.removeRow(change.ids.value(0));
        break;
    case Kind::Reset:
        model.syncRows(rowsOf(messages, 0, messages.size()));
        break;
    }
}

template <class Side> ConversationView *makeConversation(panels::PanelDeps deps, QWidget *parent)
{
    auto &holder = Side::holder(deps);
    MessageListActions actions;
    actions.canLoadMore = [deps]() mutable {
        const auto &state = Side::holder(deps).read();
        return Side::current(deps) && state.hasMore && !state.isLoadingMore && !state.isLoading
            && !state.messages.isEmpty();
    };
    actions.loadMore = [deps]() mutable { core::detach(deps.zone, Side::holder(deps).get().loadMore()); };
    actions.openLink = [](const QString &address) { openLinkThroughDesktop(address); };
    auto *model
        = new MessageListModel(MessageListModel::Media { deps.attachmentUrls, deps.images, deps.avatarPictures });
    model->setNameColor([deps](const QString &userId) mutable { return Side::nameColor(deps, userId); });
    auto *view = new ConversationView(deps.theme, model, std::move(actions), parent);
    view->setObjectName(Side::objectName());

    auto seen = std::make_shared<Seen>();
    auto apply = [deps, view, model, seen]() mutable {
        const auto &state = Side::holder(deps).read();
        const std::optional<QString> key = Side::current(deps);
        if (key != seen->key) {
            // Another conversation: the one reset.
            seen->key = key;
            model->resetRows(key ? rowsOf(state.messages, 0, state.messages.size()) : QList<RowMessage>());
            view->list()->scrollToNewest();
        } else if (key && state.sequence != seen->sequence) {
            follow(*model, state, *seen);
        }
        seen->sequence = state.sequence;
        model->setLoadingMore(key && state.isLoadingMore);
        view->setScreen(Side::screen(deps, state));
    };
    state::watch(view, holder, [apply](const auto &) mutable { apply(); });
    state::watch(view, Side::selection(deps), [apply](const auto &) mutable { apply(); });
    state::watch(view, deps.auth.userCacheProvider, [model, view, deps, apply](const auto &users) mutable {
        model->setUsers(users);
        // The direct-message welcome names the friend.
        view->setScreen(Side::screen(deps, Side::holder(deps).read()));
    });
    state::watch(
        view, deps.messages.reactionsProvider, [model](const auto &reactions) { model->setReactions(reactions); });
    state::watch(view, Side::threshold(deps), [model](const auto &threshold) { model->setThreshold(threshold); });
    state::watch(
        view, deps.auth.currentUserProvider, [model](const auto &me) { model->setOwnId(me ? me->id : QString()); });
    return view;
}

} // namespace

bool openLinkThroughDesktop(const QString &address)
{
    const QUrl url(address, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return false;
    return QDesktopServices::openUrl(url);
}

ConversationView *makeChannelConversation(panels::PanelDeps deps, QWidget *parent)
{
    return makeConversation<ChannelSide>(deps, parent);
}

ConversationView *makeDmConversation(panels::PanelDeps deps, QWidget *parent)
{
    return makeConversation<DmSide>(deps, parent);
}

} // namespace quenli::ui::messages
