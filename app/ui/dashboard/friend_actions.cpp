/*
 * Carries out what the user does with friends from the home view: opening a conversation, removing
 * a friendship, sending a friend request. Each of the two coroutines first asks in a dialog on the
 * overlay layer, then awaits the change on the friendships notifier, and a dismissed dialog ends
 * it with nothing written. Errors of a removal pass to whoever runs the task, while those of a
 * request end in the snack bar.
 */
#include "ui/dashboard/friend_actions.h"

#include "core/error_zone.h"
#include "providers/auth_providers.h"
#include "providers/presence_providers.h"
#include "providers/server_providers.h"
#include "providers/social_providers.h"
#include "ui/kit/adaptive_dialog.h"
#include "ui/kit/confirm_dialog.h"
#include "ui/kit/overlay_layer.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/panels/add_friend_dialog.h"
#include "utils/friendly_error.h"

#include <QVariantMap>

namespace quenli::ui::dashboard {

QHash<QString, models::UserStatus> presenceStatuses(const panels::PanelDeps &deps)
{
    QHash<QString, models::UserStatus> statuses;
    const QHash<QString, models::User> present = deps.presence.presenceMapProvider.read();
    for (auto it = present.cbegin(); it != present.cend(); ++it)
        statuses.insert(it.key(), it->status);
    return statuses;
}

void openConversationWith(const panels::PanelDeps &deps, const QString &friendId)
{
    deps.servers.selectedChannelIdProvider.set(std::nullopt);
    deps.social.selectedFriendIdProvider.set(friendId);
}

QCoro::Task<> confirmRemoveFriend(ServerActionDeps deps, QString friendshipId, QString displayName)
{
    // Without an overlay layer the question can't be asked, so the friendship stays.
    if (!deps.layer)
        co_return;
    kit::ConfirmRequest request { QStringLiteral("removeFriend"), QStringLiteral("Remove Friend"),
        QStringLiteral("Remove %1 from your friends?").arg(displayName), QStringLiteral("Remove") };
    const bool confirmed = co_await kit::showConfirmDialog(*deps.layer, deps.panels.theme, std::move(request));
    if (!confirmed)
        co_return;
    co_await deps.panels.social.friendshipsProvider.get().remove(friendshipId);
}

QCoro::Task<> addFriend(ServerActionDeps deps, QPointer<QWidget> page)
{
    if (!deps.layer)
        co_return;
    providers::SocialProviders &social = deps.panels.social;
    panels::AddFriendActions actions;
    actions.search
        = [&social](QString query) { return social.friendshipsProvider.get().searchUsers(std::move(query)); };
    auto *dialog = new panels::AddFriendDialog(
        deps.panels.theme, deps.panels.avatarPictures, deps.panels.zone, std::move(actions));
    const QString name = QStringLiteral("addFriendDialog");
    const std::optional<QVariantMap> result
        = co_await kit::showAdaptiveQuenliDialog<QVariantMap>(*deps.layer, dialog, name);
    if (!result)
        co_return;
    const QString username = result->value(QStringLiteral("username")).toString();
    if (username.isEmpty())
        co_return;
    // The exception is kept rather than told in the handler, so success and failure go through the
    // same page check and the same snack bar below.
    std::exception_ptr failure;
    try {
        auto &friends = social.friendshipsProvider.get();
        // A result with a user id addresses that user directly; without one the name itself is
        // sent.
        if (result->contains(QStringLiteral("userId"))) {
            const QString userId = result->value(QStringLiteral("userId")).toString();
            co_await friends.sendRequestById(userId);
        } else {
            const QString typed = username;
            co_await friends.sendRequest(typed);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The page may have been destroyed while the request was awaited, which leaves the QPointer
    // null. The request has been made by then; only its message is dropped.
    if (!page)
        co_return;
    kit::showQuenliSnackBar(
        page, failure ? utils::friendlyError(failure) : QStringLiteral("Friend request sent to ") + username);
}

} // namespace quenli::ui::dashboard
