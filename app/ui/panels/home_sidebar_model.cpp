/*
 * Turns one snapshot of friendships, users and activity into the home sidebar's view model,
 * keeping no state between calls. Friendships are narrowed to accepted ones with a last activity,
 * sorted as small records, then turned into row models. Sorting comes before friends without a
 * cached user are dropped, so such a friend still counts as a conversation without getting a row.
 */
#include "ui/panels/home_sidebar_model.h"

#include "ui/panels/panel_deps.h"

#include <algorithm>

namespace quenli::ui::panels {

namespace {

struct Conversation {
    models::Friendship link;
    QString friendId;
    bool unread = false;
    core::UtcTime lastActivity;
    QString name;
};

} // namespace

HomeSidebarModel homeSidebarFor(const HomeSidebarInputs &inputs)
{
    HomeSidebarModel model;
    // Signed out: the untouched model keeps its default Hidden state.
    if (!inputs.myId)
        return model;
    if (!inputs.loaded) {
        model.state = HomeSidebarModel::State::Loading;
        return model;
    }
    const QString &me = *inputs.myId;
    model.state = HomeSidebarModel::State::Ready;
    // An open conversation takes the highlight from the Friends row even while homePage is still
    // "friends".
    model.friendsSelected = inputs.homePage == QLatin1String("friends") && !inputs.selectedFriendId;
    QList<Conversation> conversations;
    for (const models::Friendship &link : inputs.friendships) {
        if (link.status == models::FriendshipStatus::Pending && link.addresseeId == me)
            ++model.requestCount;
        if (link.status != models::FriendshipStatus::Accepted)
            continue;
        const QString friendId = link.friendId(me);
        const auto activity = inputs.lastActivity.constFind(friendId);
        if (activity == inputs.lastActivity.cend())
            continue;
        const auto user = inputs.users.constFind(friendId);
        conversations.append({ link, friendId, inputs.unread.contains(friendId), *activity,
            user == inputs.users.cend() ? QString() : shownName(*user) });
    }
    // Unread outranks time: an unread conversation from 9:00 stands above a read one from 10:00.
    // Names decide only when flags and times match, and full ties keep the order of the
    // friendships.
    std::stable_sort(conversations.begin(), conversations.end(), [](const Conversation &a, const Conversation &b) {
        if (a.unread != b.unread)
            return a.unread;
        if (a.lastActivity != b.lastActivity)
            return b.lastActivity < a.lastActivity;
        return QString::compare(a.name, b.name, Qt::CaseSensitive) < 0;
    });
    // Judged before uncached friends are skipped below: with one conversation whose user is not
    // cached, the list is empty but showEmpty stays false.
    model.showEmpty = conversations.isEmpty();
    for (const Conversation &c : std::as_const(conversations)) {
        const auto user = inputs.users.constFind(c.friendId);
        if (user == inputs.users.cend())
            continue;
        FriendItemModel item;
        item.id = c.friendId;
        item.friendshipId = c.link.id;
        item.user = *user;
        item.isSelected = inputs.selectedFriendId == c.friendId;
        item.isUnread = c.unread;
        item.isOnline = inputs.online.contains(c.friendId);
        item.isInCall = inputs.inCall.contains(c.friendId);
        item.isMuted = inputs.muted.contains(c.friendId);
        const auto status = inputs.presence.constFind(c.friendId);
        if (status != inputs.presence.cend())
            item.status = *status;
        model.conversations.append(item);
    }
    return model;
}

QSet<QString> otherUsersOf(const QList<models::Friendship> &friendships, const QString &myId)
{
    QSet<QString> ids;
    for (const models::Friendship &link : friendships)
        ids.insert(link.friendId(myId));
    return ids;
}

} // namespace quenli::ui::panels
