/*
 * Connects the application's providers and services to a ready conversation view, for channels and
 * for direct messages. ChannelSide and DmSide offer the same static functions over different
 * providers, and the templates take one of them as Side, so both kinds of conversation share their
 * code. Changes flow from the providers through apply and follow into the list model. User actions
 * flow back through callbacks to the services and the message holder. The callbacks look messages
 * up by id when they run, because the loaded list may have changed since the row was drawn.
 */
#include "ui/messages/conversation_adapters.h"

#include "core/error_zone.h"
#include "core/errors.h"
#include "flows/reaction_toggle.h"
#include "models/permission.h"
#include "platform/host_contract.h"
#include "providers/attachment_urls.h"
#include "providers/auth_providers.h"
#include "providers/message_providers.h"
#include "providers/permission_providers.h"
#include "providers/server_providers.h"
#include "providers/social_providers.h"
#include "state/verbs.h"
#include "ui/messages/conversation_view.h"
#include "ui/messages/image_viewer.h"
#include "ui/messages/invite_card.h"
#include "ui/messages/message_list_model.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDesktopServices>
#include <QPromise>
#include <QUrl>

#include <memory>

namespace quenli::ui::messages {

namespace {

// Has no state of its own. The templates call these names on either side, so a function added here
// needs its counterpart in DmSide.
struct ChannelSide {
    using Message = models::Message;
    static auto &holder(panels::PanelDeps &deps) { return deps.messages.channelMessagesProvider; }
    static auto &threshold(panels::PanelDeps &deps) { return deps.messages.channelNewMessageThresholdProvider; }
    static auto &selection(panels::PanelDeps &deps) { return deps.servers.selectedChannelIdProvider; }
    /// The conversation the holder holds, when it is the selected one.
    static std::optional<QString> current(panels::PanelDeps &deps)
    {
        const auto &selected = selection(deps).read();
        // During a switch the selection can already name the new channel while the holder still
        // has the old one. With "b" selected and "a" loaded the answer is none, which keeps
        // messages of "a" out of the view of "b".
        return selected && holder(deps).get().loadedKey() == selected ? selected : std::nullopt;
    }
    static std::optional<QColor> nameColor(panels::PanelDeps &deps, const QString &userId)
    {
        return deps.permissions.userRoleColorProvider(userId).read();
    }
    /// Authors' names follow the role colours as the roles and members load and change.
    static void followNameColors(QObject *view, panels::PanelDeps &deps, MessageListModel *model)
    {
        // The watches are bound to the view but hold the model as a bare pointer, so the model has
        // to live as long as the view.
        const auto refresh = [model](const auto &) { model->refreshNameColors(); };
        state::watch(view, deps.servers.selectedServerProvider, refresh);
        state::watch(view, deps.servers.serverMembersProvider, refresh);
        state::watch(view, deps.roles.serverRolesProvider, refresh);
        state::watch(view, deps.roles.memberRolesMapProvider, refresh);
    }
    static ConversationScreenModel screen(panels::PanelDeps &deps, const auto &state)
    {
        const auto &channel = deps.servers.selectedChannelProvider.read();
        // Selected and loaded are passed separately, because a selected channel whose messages are
        // not there yet is a case of its own.
        return channelScreenFor({ selection(deps).read().has_value(), current(deps).has_value(), state.isLoading,
            state.messages.size(), channel ? channel->name : QString() });
    }
    static QString objectName() { return QStringLiteral("messageList"); }
    // Tells the reaction toggle which kind of message an id belongs to.
    static QString table() { return QStringLiteral("messages"); }
    static constexpr bool kDirect = false;
    static auto &pinned(panels::PanelDeps &deps) { return deps.messages.pinnedMessagesProvider; }
    static auto &replyTarget(panels::PanelDeps &deps) { return deps.messages.replyToMessageProvider; }
    // A plain function that hands on the service's task, not a coroutine; the strings are moved
    // straight into the call.
    [[nodiscard]] static QCoro::Task<> edit(services::MessageService &service, QString id, QString text)
    {
        return service.editMessage(std::move(id), std::move(text));
    }
    [[nodiscard]] static QCoro::Task<> remove(services::MessageService &service, QString id)
    {
        return service.deleteMessage(std::move(id));
    }
    [[nodiscard]] static QCoro::Task<> pin(services::MessageService &service, QString id, QString userId)
    {
        return service.pinMessage(std::move(id), std::move(userId));
    }
    [[nodiscard]] static QCoro::Task<> unpin(services::MessageService &service, QString id)
    {
        return service.unpinMessage(std::move(id));
    }
};

// The counterpart of ChannelSide: it has the same names, so each template works with either.
struct DmSide {
    using Message = models::DirectMessage;
    static auto &holder(panels::PanelDeps &deps) { return deps.messages.dmMessagesProvider; }
    static auto &threshold(panels::PanelDeps &deps) { return deps.messages.dmNewMessageThresholdProvider; }
    static auto &selection(panels::PanelDeps &deps) { return deps.social.selectedFriendIdProvider; }
    static std::optional<QString> current(panels::PanelDeps &deps)
    {
        const auto &selected = selection(deps).read();
        const auto &key = holder(deps).get().loadedKey();
        // The holder's key is a structure here, and only its friend part is compared with the
        // selection. It has to be tested for presence before that part is read.
        return selected && key && key->friendId == *selected ? selected : std::nullopt;
    }
    // Direct messages have no role colours, so there is no colour to give and nothing to follow.
    static std::optional<QColor> nameColor(panels::PanelDeps &, const QString &) { return std::nullopt; }
    static void followNameColors(QObject *, panels::PanelDeps &, MessageListModel *) { }
    static ConversationScreenModel screen(panels::PanelDeps &deps, const auto &state)
    {
        const auto &selected = selection(deps).read();
        const auto users = deps.auth.userCacheProvider.read();
        // The name stays none until the user cache is there and has an entry for the friend.
        const auto user = selected && users ? users->value(*selected) : std::nullopt;
        return dmScreenFor({ selected.has_value(), current(deps).has_value(), state.isLoading, state.messages.size(),
            user ? std::optional<QString>(user->displayName) : std::nullopt });
    }
    static QString objectName() { return QStringLiteral("dmMessageList"); }
    static QString table() { return QStringLiteral("direct_messages"); }
    static constexpr bool kDirect = true;
    static auto &pinned(panels::PanelDeps &deps) { return deps.messages.pinnedDmMessagesProvider; }
    static auto &replyTarget(panels::PanelDeps &deps) { return deps.messages.replyToDmProvider; }
    [[nodiscard]] static QCoro::Task<> edit(services::MessageService &service, QString id, QString text)
    {
        return service.editDirectMessage(std::move(id), std::move(text));
    }
    [[nodiscard]] static QCoro::Task<> remove(services::MessageService &service, QString id)
    {
        return service.deleteDirectMessage(std::move(id));
    }
    [[nodiscard]] static QCoro::Task<> pin(services::MessageService &service, QString id, QString userId)
    {
        return service.pinDirectMessage(std::move(id), std::move(userId));
    }
    [[nodiscard]] static QCoro::Task<> unpin(services::MessageService &service, QString id)
    {
        return service.unpinDirectMessage(std::move(id));
    }
};

template <class M> QList<RowMessage> rowsOf(const QList<M> &messages, qsizetype first, qsizetype count)
{
    QList<RowMessage> rows;
    rows.reserve(count);
    // The range is cut at the end of the list: first 8 and count 5 in a list of 10 give rows 8 and
    // 9.
    for (qsizetype i = first; i < first + count && i < messages.size(); ++i)
        rows.append(rowMessageOf(messages.at(i)));
    return rows;
}

/// What a list has taken over from its holder so far.
struct Seen {
    // None while no conversation is both selected and loaded.
    std::optional<QString> key;
    // The sequence of the state applied last; a change hint is usable only for the state right
    // after it.
    quint64 sequence = 0;
};

/// Brings the model from the snapshot it showed to `state`: by the change
/// hint when it follows directly, else by comparing ids.
template <class State> void follow(MessageListModel &model, const State &state, Seen &seen)
{
    using Kind = providers::ConversationChange::Kind;
    const auto &messages = state.messages;
    const auto &change = state.change;
    // A hint describes one step. After sequence 7, state 8 can be applied by its hint, while state
    // 9 means that the hint of 8 was missed, so all rows are compared instead.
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
        // A page of older messages stands at the front of the new state, so it is read from index
        // 0.
        model.prependRows(rowsOf(messages, 0, change.count));
        break;
    case Kind::Replaced:
        model.replaceRow(rowMessageOf(messages.at(change.first)));
        break;
    case Kind::Removed:
        // The message is already gone from the state, so the hint has to name it by id. value(0)
        // gives a default id instead of failing when the hint lists none.
        model.removeRow(change.ids.value(0));
        break;
    case Kind::Reset:
        model.syncRows(rowsOf(messages, 0, messages.size()));
        break;
    }
}

template <class Side> std::optional<typename Side::Message> heldMessage(panels::PanelDeps &deps, const QString &id)
{
    // Searches the loaded messages only and returns a copy, which stays valid when the holder's
    // state changes.
    for (const auto &message : Side::holder(deps).read().messages) {
        if (message.id == id)
            return message;
    }
    return std::nullopt;
}

std::optional<QString> signedInId(panels::PanelDeps &deps)
{
    const auto &me = deps.auth.currentUserProvider.read();
    return me ? std::optional(me->id) : std::nullopt;
}

template <class Side> RowPermissions permissionsOf(panels::PanelDeps &deps, const QString &authorId)
{
    using models::Permission;
    RowPermissionInputs inputs;
    inputs.ownId = signedInId(deps);
    inputs.authorId = authorId;
    inputs.direct = Side::kDirect;
    // For direct messages the channel rights keep their defaults, even while a channel is selected
    // elsewhere.
    if (const auto &channel = deps.servers.selectedChannelIdProvider.read(); channel && !Side::kDirect) {
        inputs.sendInChannel
            = deps.permissions.hasChannelPermissionProvider({ *channel, Permission::SendMessages }).read();
        inputs.pinInChannel
            = deps.permissions.hasChannelPermissionProvider({ *channel, Permission::PinMessages }).read();
    }
    inputs.manageMessages = deps.permissions.hasPermissionProvider(Permission::ManageMessages).read();
    return rowPermissionsFor(inputs);
}

/// Pins or unpins on the backend, then marks the loaded message and the pinned list.
template <class Side> QCoro::Task<> setPinned(panels::PanelDeps deps, QString id, bool pin)
{
    auto &service = deps.messages.messageServiceProvider.get();
    // Taken before the wait, so the mark names the user who asked for the pin even if the sign-in
    // changes meanwhile.
    const std::optional<QString> me = signedInId(deps);
    if (!me)
        co_return;
    if (pin) {
        auto pinned = Side::pin(service, id, *me);
        co_await pinned;
        // Looked up only after the backend has answered. A copy from before the wait could
        // overwrite an edit that arrived in between, and a message no longer loaded needs no mark.
        if (const auto message = heldMessage<Side>(deps, id)) {
            // The time comes from this machine's clock, not from the backend's answer.
            const auto marked = message->withPin(core::UtcTime::fromDateTime(QDateTime::currentDateTimeUtc()), *me);
            Side::holder(deps).get().updateMessage(marked);
            Side::pinned(deps).get().addPinned(marked);
        }
    } else {
        auto unpinned = Side::unpin(service, id);
        co_await unpinned;
        if (const auto message = heldMessage<Side>(deps, id))
            Side::holder(deps).get().updateMessage(message->withoutPin());
        // Removal needs just the id, so it happens even when the message is not loaded; adding to
        // the list needs the whole message.
        Side::pinned(deps).get().removePinned(id);
    }
}

// The callbacks each hold a copy of deps, and many are mutable because the Side functions take it
// by non-const reference.
template <class Side> RowActions rowActionsFor(panels::PanelDeps deps, std::shared_ptr<flows::ReactionToggle> reactions)
{
    RowActions actions;
    actions.zone = &deps.zone;
    actions.permissions = [deps](const QString &authorId) mutable { return permissionsOf<Side>(deps, authorId); };
    actions.quickReactions = [deps]() { return deps.messages.quickReactionsProvider.read(); };
    actions.toggleReaction = [deps, reactions](QString id, QString emoji) mutable -> QCoro::Task<> {
        const std::optional<QString> me = signedInId(deps);
        // This lambda is not a coroutine and has to return a task, so without a signed-in user it
        // returns one that does nothing. The inner lambda captures nothing, so its coroutine does
        // not depend on the temporary closure.
        if (!me)
            return []() -> QCoro::Task<> { co_return; }();
        return reactions->toggle({ *me, std::move(id), Side::table(), std::move(emoji),
            core::UtcTime::fromDateTime(QDateTime::currentDateTime()) });
    };
    actions.edit = [deps](QString id, QString text) {
        return Side::edit(deps.messages.messageServiceProvider.get(), std::move(id), std::move(text));
    };
    actions.remove
        = [deps](QString id) { return Side::remove(deps.messages.messageServiceProvider.get(), std::move(id)); };
    // Takes the message out of the loaded list, a step apart from the request to the service
    // above.
    actions.removed = [deps](const QString &id) mutable { Side::holder(deps).get().removeMessage(id); };
    actions.reply = [deps](const QString &id) mutable {
        // When the message is no longer loaded, the previous reply target stays.
        if (auto message = heldMessage<Side>(deps, id))
            Side::replyTarget(deps).set(std::move(message));
    };
    // The caller gets nothing to wait for; the task runs detached in the error zone.
    actions.setPinned
        = [deps](const QString &id, bool pin) { core::detach(deps.zone, setPinned<Side>(deps, id, pin)); };
    return actions;
}

/// Redraws the hover bar whenever a permission rule's inputs change; the
/// channel's rights are followed for the channel selected.
template <class Side> void refreshRowsOn(ConversationView *view, panels::PanelDeps deps)
{
    using models::Permission;
    auto refresh = [view] { view->list()->rows()->refresh(); };
    state::watch(view, deps.auth.currentUserProvider, [refresh](const auto &) { refresh(); });
    state::watch(view, deps.messages.quickReactionsProvider, [refresh](const auto &) { refresh(); });
    state::watch(view, deps.permissions.hasPermissionProvider(Permission::ManageMessages),
        [refresh](const auto &) { refresh(); });
    // The channel rights play no part in direct messages, so the channel selection need not be
    // followed.
    if (Side::kDirect)
        return;
    // Refers to the object that the current channel's watches are bound to. It is shared because
    // the callback may be copied, and all copies have to see the same one.
    auto channelWatch = std::make_shared<QPointer<QObject>>();
    state::watch(view, deps.servers.selectedChannelIdProvider, [view, deps, refresh, channelWatch](const auto &id) {
        // Ends the watches of the channel selected before. The first time the pointer is null and
        // the delete does nothing, and after a delete QPointer clears itself, so no object is
        // deleted twice.
        delete channelWatch->data();
        refresh();
        if (!id)
            return;
        // A child of the view, so the last channel's watches go when the view does.
        auto *watch = new QObject(view);
        *channelWatch = watch;
        for (const Permission::Value perm : { Permission::SendMessages, Permission::PinMessages })
            state::watch(watch, deps.permissions.hasChannelPermissionProvider({ *id, perm }),
                [refresh](const auto &) { refresh(); });
    });
}

QCoro::Task<std::optional<InviteCardData>> lookUpInvite(panels::PanelDeps deps, QString code)
{
    auto lookUp = deps.social.inviteServiceProvider.get().lookupInviteWithServer(code);
    const auto found = co_await lookUp;
    // An unknown code is an ordinary answer without data; a failed request leaves as an exception
    // instead.
    if (!found)
        co_return std::nullopt;
    co_return InviteCardData { found->invite.serverId, found->serverName, found->memberCount };
}

QCoro::Task<QString> joinWithInvite(panels::PanelDeps deps, QString code)
{
    const auto &me = deps.auth.currentUserProvider.read();
    // Thrown inside the coroutine, so it reaches the caller when the task is awaited.
    if (!me)
        throw core::PlainError(QStringLiteral("Not authenticated"));
    // Copied before the first wait, as the provider's user may change while the invite is being
    // used.
    const QString userId = me->id;
    auto use = deps.social.inviteServiceProvider.get().useInvite(code, userId);
    const QString serverId = co_await use;
    // The server list is loaded again before the id is returned, so the caller can count on a
    // refreshed list when it goes on to the server.
    auto refresh = deps.servers.serversProvider.get().refresh();
    co_await refresh;
    co_return serverId;
}

/// The invite cards of one list, following the signed-in user's servers.
InviteCardStore *inviteCardsFor(panels::PanelDeps deps, QObject *owner)
{
    InviteCardActions actions;
    actions.lookUp = [deps](QString code) { return lookUpInvite(deps, std::move(code)); };
    actions.join = [deps](QString code) { return joinWithInvite(deps, std::move(code)); };
    actions.open = [deps](const QString &serverId) mutable {
        // The channel is cleared before the server changes, so the new server is not paired for a
        // moment with a channel of the old one.
        deps.servers.selectedChannelIdProvider.set(std::nullopt);
        deps.servers.selectedServerIdProvider.set(serverId);
    };
    auto *store = new InviteCardStore(std::move(actions), deps.zone, owner);
    state::watch(store, deps.servers.serversProvider, [store](const QList<models::Server> &servers) {
        // The set is built anew from the whole list, so a server the user has left drops out as
        // well.
        QSet<QString> ids;
        for (const models::Server &server : servers)
            ids.insert(server.id);
        store->setMemberServers(std::move(ids));
    });
    return store;
}

QCoro::Task<QString> askSavePath(platform::FileDialogs *files, DownloadTarget target)
{
    // Without file dialogs the path is empty, and nothing is asked.
    if (!files)
        co_return QString();
    // Shared because QPromise can only be moved, while a callback kept in a std::function has to
    // be copyable.
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    // Taken before the dialog opens, so a callback that runs at once still finds the future in
    // place.
    QFuture<QString> chosen = promise->future();
    // The proposed name joins both parts with a dot: "cat" and "png" give "cat.png".
    files->saveFile(QStringLiteral("Save image"), target.suggestedName + QLatin1Char('.') + target.extension,
        saveFiltersFor(target), [promise](QString path) {
            promise->addResult(path);
            promise->finish();
        });
    co_return co_await chosen;
}

ImageViewerServices viewerServices(panels::PanelDeps deps)
{
    ImageViewerServices services;
    services.images = deps.images;
    services.download = deps.download;
    services.chooseSavePath = [files = deps.files](DownloadTarget target) { return askSavePath(files, target); };
    services.zone = &deps.zone;
    return services;
}

/// Opens a loaded attachment image in the viewer: the picture the row shows
/// at once, the full-size one when its address is known.
template <class Side> void openImage(panels::PanelDeps deps, QWidget *context, const QString &messageId, int at)
{
    const auto message = heldMessage<Side>(deps, messageId);
    // The row may be older than the loaded messages, so the message, its attachments and the index
    // are all checked again.
    if (!message || !message->attachments || at < 0 || at >= message->attachments->size() || !deps.attachmentUrls)
        return;
    const models::Attachment attachment = message->attachments->at(at);
    // Asks only for an address that is already known at the row's width; without one there is no
    // picture to start from and the viewer stays closed.
    const std::optional<QString> shown = deps.attachmentUrls->known(attachment.path, kAttachmentImageWidth);
    if (!shown)
        return;
    ImageViewer::show(context, *shown, attachment.filename, deps.attachmentUrls->resolveAttachmentUrl(attachment.path),
        viewerServices(deps));
}

template <class Side> ConversationView *makeConversation(panels::PanelDeps deps, QWidget *parent)
{
    auto &holder = Side::holder(deps);
    MessageListActions actions;
    actions.canLoadMore = [deps]() mutable {
        const auto &state = Side::holder(deps).read();
        // Older pages are asked for only when the selected conversation is the loaded one, there
        // is something to extend, and no other load is running.
        return Side::current(deps) && state.hasMore && !state.isLoadingMore && !state.isLoading
            && !state.messages.isEmpty();
    };
    actions.loadMore = [deps]() mutable { core::detach(deps.zone, Side::holder(deps).get().loadMore()); };
    actions.openLink = [](const QString &address) { openLinkThroughDesktop(address); };
    // The callbacks are needed to build the view and yet have to refer to it. They share this
    // empty pointer, which is filled once the view exists and turns null when it is destroyed.
    auto shown = std::make_shared<QPointer<QWidget>>();
    actions.showProfile = [deps, shown](const QString &userId) {
        if (deps.showUserProfile && *shown)
            deps.showUserProfile(*shown, userId);
    };
    // One reaction toggle serves all rows of this view and is kept alive by the callbacks that
    // share it.
    actions.rows = rowActionsFor<Side>(deps, std::make_shared<flows::ReactionToggle>(deps.messages, deps.zone));
    auto viewHandle = std::make_shared<QPointer<QWidget>>();
    actions.openImage = [deps, viewHandle](const QString &messageId, int at) {
        if (*viewHandle)
            openImage<Side>(deps, *viewHandle, messageId, at);
    };
    // The model takes the store in its constructor, so the store is made first without an owner
    // and becomes the model's child right after.
    auto *invites = inviteCardsFor(deps, nullptr);
    auto *model = new MessageListModel(
        MessageListModel::Media { deps.attachmentUrls, deps.images, deps.avatarPictures, invites });
    invites->setParent(model);
    model->setNameColor([deps](const QString &userId) mutable { return Side::nameColor(deps, userId); });
    auto *view = new ConversationView(deps.theme, model, std::move(actions), parent);
    *viewHandle = view;
    view->setObjectName(Side::objectName());
    *shown = view;

    auto seen = std::make_shared<Seen>();
    // Compares the holder and the selection with what was applied last, so it can run after a
    // change of either one and does no row work when neither the key nor the sequence has moved.
    auto apply = [deps, view, model, seen]() mutable {
        const auto &state = Side::holder(deps).read();
        const std::optional<QString> key = Side::current(deps);
        if (key != seen->key) {
            // Another conversation: the one reset.
            seen->key = key;
            // With no current conversation the rows are emptied, so the old ones do not stay under
            // a new selection.
            model->resetRows(key ? rowsOf(state.messages, 0, state.messages.size()) : QList<RowMessage>());
            view->list()->scrollToNewest();
        } else if (key && state.sequence != seen->sequence) {
            follow(*model, state, *seen);
        }
        // Recorded after a reset too, so that the next change counts as following directly and can
        // use its hint.
        seen->sequence = state.sequence;
        model->setLoadingMore(key && state.isLoadingMore);
        view->setScreen(Side::screen(deps, state));
    };
    // A switch changes the selection and the loaded messages at different moments, so both are
    // watched and lead to the same function.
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
    // Signed out, the own id is empty.
    state::watch(
        view, deps.auth.currentUserProvider, [model](const auto &me) { model->setOwnId(me ? me->id : QString()); });
    refreshRowsOn<Side>(view, deps);
    Side::followNameColors(view, deps, model);
    return view;
}

} // namespace

// Returns false unless the address is valid, has a host and uses http or https; a mail link or a
// local file path is not handed to the desktop. Otherwise the result is the desktop's answer to
// opening it.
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
