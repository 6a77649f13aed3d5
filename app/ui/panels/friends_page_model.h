#pragma once

#include "models/friendship.h"
#include "models/user.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace quenli::ui::panels {

/// The friends page's filter, in the order of its chips.
enum class FriendsFilter { All, Online, Pending };

/// One accepted friend of the friends page.
struct FriendRowModel {
    /// The friend's user id.
    QString id;
    QString friendshipId;
    std::optional<QString> avatarPath;
    QString displayName;
    QString username;
    bool online = false;
    std::optional<models::UserStatus> status;
    bool inCall = false;
    bool operator==(const FriendRowModel &) const = default;
};

/// One line of the pending list: a section label or a request.
struct PendingRowModel {
    enum class Kind { Section, Incoming, Outgoing };
    /// The friendship id of a request; "incoming" or "outgoing" for a label.
    QString id;
    Kind kind = Kind::Incoming;
    /// A label's text.
    QString label;
    /// The other user's id.
    QString userId;
    std::optional<QString> avatarPath;
    QString displayName;
    QString username;
    bool operator==(const PendingRowModel &) const = default;
};

struct FriendsPageInputs {
    /// The signed-in user's id; none when signed out.
    std::optional<QString> myId;
    bool loaded = false;
    QList<models::Friendship> friendships;
    /// The cached users (those not cached are left out).
    QHash<QString, models::User> users;
    QSet<QString> online;
    /// Status by user id of the users in the presence map.
    QHash<QString, models::UserStatus> presence;
    QSet<QString> inCall;
    FriendsFilter filter = FriendsFilter::All;
};

struct FriendsPageModel {
    enum class State { Empty, Loading, Ready };
    State state = State::Empty;
    FriendsFilter filter = FriendsFilter::All;
    /// Incoming plus outgoing requests: the "Pending" chip's badge from 1.
    int pendingCount = 0;
    /// The friend list of the filter (empty under Pending), by display name.
    QList<FriendRowModel> friends;
    /// The pending list: "INCOMING — n" and its requests, then "OUTGOING — n" and theirs.
    QList<PendingRowModel> pending;
    /// The texts of an empty list; empty when the list has entries.
    QString emptyTitle;
    QString emptyHint;
    bool operator==(const FriendsPageModel &) const = default;
};

/// The friends page of the inputs. Friends whose user is not cached yet
/// give no row but count for the lists' emptiness and the labels' numbers.
FriendsPageModel friendsPageFor(const FriendsPageInputs &inputs);

} // namespace quenli::ui::panels
