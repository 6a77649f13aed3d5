/*
 * Builds the message composers for a channel and for a direct conversation and ties them to the
 * app's providers. Both builders take the same path: fill in the actions, derive the draft key
 * from the current selection, create the view and link the reply cell with the draft. They then
 * register refresh functions, which read the providers anew and hand the view its model and
 * completion sources. The reply is linked before the refreshes are set up, so that they do not
 * start from the previous conversation's reply.
 */
#include "ui/dashboard/composer_wiring.h"

#include "flows/composer_flow.h"
#include "models/permission.h"
#include "platform/host_contract.h"
#include "providers/auth_providers.h"
#include "providers/extension_providers.h"
#include "providers/message_providers.h"
#include "providers/permission_providers.h"
#include "providers/server_providers.h"
#include "providers/social_providers.h"
#include "state/verbs.h"
#include "ui/messages/composer.h"
#include "ui/refresh_on.h"

#include <QFile>
#include <QFileInfo>

namespace quenli::ui::dashboard {

namespace {

using messages::Composer;
using messages::ComposerActions;
using messages::PickedFiles;

// Reads each file whole into memory, in the order given. One that cannot be opened is listed by
// name in unreadable and the loop goes on, so a single failure does not lose the rest of the pick.
PickedFiles readPicked(const QStringList &paths)
{
    PickedFiles picked;
    for (const QString &path : paths) {
        const QString name = QFileInfo(path).fileName();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            picked.unreadable.append(name);
            continue;
        }
        // The attachment type is derived from the file name alone, not from the bytes read.
        picked.files.append({ file.readAll(), name, flows::attachmentTypeOf(name) });
    }
    return picked;
}

// The returned function does not promise to call done: with no dialogs object, or when the dialog
// returns no paths, nothing happens. files is captured as a plain pointer and has to outlive that
// function.
std::function<void(std::function<void(PickedFiles)>)> filePicker(platform::FileDialogs *files)
{
    return [files](std::function<void(PickedFiles)> done) {
        if (!files)
            return;
        files->openFiles(QStringLiteral("Attach files"), { QStringLiteral("Images (*.bmp *.gif *.jpeg *.jpg *.png)") },
            true, [done = std::move(done)](const QStringList &paths) {
                if (!paths.isEmpty())
                    done(readPicked(paths));
            });
    };
}

// A template because channel and direct messages are different types that share content but name
// their author field differently, hence the separate authorId. With no user map, or an author not
// in it, replyBarOf() gets no name but still gets the text.
template <class Message>
std::optional<messages::ReplyBarModel> replyBar(const std::optional<Message> &message, const QString &authorId,
    const std::shared_ptr<const providers::UserMap> &users)
{
    if (!message)
        return std::nullopt;
    const auto author = users ? users->value(authorId) : std::nullopt;
    return messages::replyBarOf(author ? std::optional(panels::shownName(*author)) : std::nullopt, message->content);
}

/// The reply cell is one for all conversations of a kind: it takes the
/// draft's answered message when the composer opens, and the draft follows it
/// while the conversation stays open.
template <class Message>
void keepReplyInDraft(QObject *view, state::Cell<std::optional<Message>> &reply,
    state::Cell<std::optional<QString>> &selected, const flows::DraftKey &key,
    const std::shared_ptr<flows::ComposerDrafts> &drafts, std::optional<Message> flows::Draft::*field,
    void (flows::ComposerDrafts::*keep)(const flows::DraftKey &, const std::optional<Message> &))
{
    // Set before listening starts, so this composer does not begin by writing another
    // conversation's reply into its draft. Example: when B opens while A's composer is alive, A's
    // listener hears B's reply too, but the selected id is no longer A's key, so A's draft stays
    // as it was.
    reply.set(drafts->draft(key).*field);
    state::listen(view, reply, [&selected, key, drafts, keep](const auto &, const std::optional<Message> &next) {
        // A composer still alive while the next conversation's takes the cell.
        if (selected.read().value_or(QString()) == key.id)
            ((*drafts).*keep)(key, next);
    });
}

} // namespace

Composer *makeChannelComposer(panels::PanelDeps deps, ComposerDeps composer, QWidget *parent)
{
    ComposerActions actions;
    actions.prepare = composer.channelSend.prepare;
    actions.deliver = composer.channelSend.deliver;
    // Clearing the cell is enough: the listener from keepReplyInDraft() passes the empty reply on
    // to the draft, and the model refresh drops the bar. deps is captured by value, as the
    // parameter is gone when this runs.
    actions.cancelReply = [deps] { deps.messages.replyToMessageProvider.set(std::nullopt); };
    actions.pickFiles = filePicker(composer.files);
    // The dashboard builds a composer for each channel it opens.
    const QString channelId = deps.servers.selectedChannelIdProvider.read().value_or(QString());
    // Stays the same for the composer's whole life, even if the selection moves on. With no
    // channel selected the id is empty.
    const flows::DraftKey key { flows::DraftKey::Kind::Channel, channelId };
    auto *view = new Composer(deps.theme, deps.zone, messages::CompletionMode::Channel, std::move(actions),
        { composer.drafts, key }, deps.avatarPictures, parent);
    keepReplyInDraft(view, deps.messages.replyToMessageProvider, deps.servers.selectedChannelIdProvider, key,
        composer.drafts, &flows::Draft::reply, &flows::ComposerDrafts::keepReply);
    // A cell and not a value: each refresh reads it again, so a changed permission reaches the
    // composer that is already open.
    auto &maySend = deps.permissions.hasChannelPermissionProvider(
        providers::ChannelPermissionKey { channelId, models::Permission::SendMessages });
    auto &mayAttach = deps.permissions.hasChannelPermissionProvider(
        providers::ChannelPermissionKey { channelId, models::Permission::AttachFiles });
    auto refreshModel = [view, deps, &maySend, &mayAttach]() mutable {
        const auto &channel = deps.servers.selectedChannelProvider.read();
        const auto &reply = deps.messages.replyToMessageProvider.read();
        messages::ChannelComposerInputs inputs;
        // With no channel selected the name keeps its default.
        if (channel)
            inputs.channelName = channel->name;
        inputs.maySend = maySend.read();
        inputs.mayAttach = mayAttach.read();
        // The id is taken only if there is a reply; replyBar() returns before using the empty one.
        inputs.reply = replyBar(reply, reply ? reply->userId : QString(), deps.auth.userCacheProvider.read());
        view->setModel(messages::channelComposerFor(inputs));
    };
    // These are the five cells refreshModel reads. One that is read there but not listed here
    // would leave the model stale when it changes.
    refreshOn(view, refreshModel, deps.servers.selectedChannelProvider, maySend, mayAttach,
        deps.messages.replyToMessageProvider, deps.auth.userCacheProvider);

    // Asked without a channel key, unlike the two permissions above.
    auto &mayMentionEveryone = deps.permissions.hasPermissionProvider(models::Permission::MentionEveryone);
    auto &commands = composer.extensions.slashCommandsProvider;
    // Separate from refreshModel, so that picking a reply or renaming the channel does not hand
    // over the member and command lists again.
    auto refreshSources = [view, deps, &mayMentionEveryone, &commands]() mutable {
        messages::CompletionSources sources;
        sources.members = deps.servers.serverMembersProvider.read();
        sources.mayMentionEveryone = mayMentionEveryone.read();
        const auto &listed = commands.read();
        // In any other state, such as loading, commands keeps its default and the member
        // completions are still handed over.
        if (listed.status == state::Async<QList<models::SlashCommand>>::Status::Data)
            sources.commands = listed.data;
        view->setCompletionSources(sources);
    };
    // The commands are watched also so that their list stays loaded while a channel is open.
    refreshOn(view, refreshSources, deps.servers.serverMembersProvider, mayMentionEveryone, commands);
    return view;
}

Composer *makeDmComposer(panels::PanelDeps deps, ComposerDeps composer, QWidget *parent)
{
    ComposerActions actions;
    actions.prepare = composer.directSend.prepare;
    actions.deliver = composer.directSend.deliver;
    actions.cancelReply = [deps] { deps.messages.replyToDmProvider.set(std::nullopt); };
    actions.pickFiles = filePicker(composer.files);
    const flows::DraftKey key { flows::DraftKey::Kind::Direct,
        deps.social.selectedFriendIdProvider.read().value_or(QString()) };
    auto *view = new Composer(deps.theme, deps.zone, messages::CompletionMode::Direct, std::move(actions),
        { composer.drafts, key }, deps.avatarPictures, parent);
    keepReplyInDraft(view, deps.messages.replyToDmProvider, deps.social.selectedFriendIdProvider, key, composer.drafts,
        &flows::Draft::directReply, &flows::ComposerDrafts::keepDirectReply);

    // One refresh serves both the model and the completion sources here, since both need the
    // friend looked up in the user cache.
    auto refresh = [view, deps]() mutable {
        const auto users = deps.auth.userCacheProvider.read();
        const auto &friendId = deps.social.selectedFriendIdProvider.read();
        // Empty when no friend is selected, the user map is not there or the friend is not in it;
        // the model then keeps its default friend name.
        const auto friendUser = friendId && users ? users->value(*friendId) : std::nullopt;
        const auto &reply = deps.messages.replyToDmProvider.read();
        messages::DmComposerInputs inputs;
        if (friendUser)
            inputs.friendName = panels::shownName(*friendUser);
        inputs.reply = replyBar(reply, reply ? reply->senderId : QString(), users);
        view->setModel(messages::dmComposerFor(inputs));
        messages::CompletionSources sources;
        // Without a signed-in user, sources.me keeps its default.
        if (const auto &me = deps.auth.currentUserProvider.read())
            sources.me = *me;
        sources.friendUser = friendUser;
        view->setCompletionSources(sources);
    };
    // The four cells read in refresh; a further one read there has to be added here as well.
    refreshOn(view, refresh, deps.auth.userCacheProvider, deps.auth.currentUserProvider,
        deps.social.selectedFriendIdProvider, deps.messages.replyToDmProvider);
    return view;
}

} // namespace quenli::ui::dashboard
