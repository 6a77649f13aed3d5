#pragma once

#include "core/utc_time.h"
#include "models/friendship.h"
#include "models/user.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace quenli::ui::panels {

/// One direct-message conversation of the home sidebar.
struct FriendItemModel {
    /// The friend's user id.
    QString id;
    QString friendshipId;
    models::User user;
    bool isSelected = false;
    bool isUnread = false;
    bool isOnline = false;
    bool isInCall = false;
    bool isMuted = false;
    /// The friend's status in the presence map, none when not present.
    std::optional<models::UserStatus> status;

    /// Bold, accent-coloured name and the dot: unread and not muted.
    bool showsUnread() const { return isUnread && !isMuted; }
    bool operator==(const FriendItemModel &) const = default;
};

struct HomeSidebarInputs {
    /// The signed-in user's id; none when signed out.
    std::optional<QString> myId;
    /// The friendships have loaded once.
    bool loaded = false;
    QList<models::Friendship> friendships;
    /// The cached users (those not cached are left out).
    QHash<QString, models::User> users;
    QSet<QString> unread;
    QSet<QString> online;
    QSet<QString> inCall;
    QSet<QString> muted;
    /// Status by user id of the users in the presence map.
    QHash<QString, models::UserStatus> presence;
    /// Friend id to the time of the last direct message.
    QHash<QString, core::UtcTime> lastActivity;
    std::optional<QString> selectedFriendId;
    QString homePage;
};

struct HomeSidebarModel {
    enum class State { Hidden, Loading, Ready };
    State state = State::Hidden;
    bool friendsSelected = false;
    /// Incoming friend requests; the badge shows from 1.
    int requestCount = 0;
    /// The conversations shown, in order (friends not cached yet are left out).
    QList<FriendItemModel> conversations;
    /// "No conversations yet" instead of the list.
    bool showEmpty = false;
    bool operator==(const HomeSidebarModel &) const = default;
};

/// The home sidebar of the inputs: conversations are the accepted friends
/// with a last activity, unread ones first, then the latest activity, then
/// the shown name by code units (a friend not cached counts as "").
HomeSidebarModel homeSidebarFor(const HomeSidebarInputs &inputs);

/// The other user of every friendship of `myId`, whatever its status.
QSet<QString> otherUsersOf(const QList<models::Friendship> &friendships, const QString &myId);

} // namespace quenli::ui::panels
