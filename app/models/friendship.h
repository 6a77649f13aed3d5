#pragma once

#include "core/utc_time.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace quenli::models {

enum class FriendshipStatus { Pending, Accepted, Declined, Blocked };

/// "pending", "accepted", "declined", "blocked".
QString storedName(FriendshipStatus status);
/// "FriendshipStatus.pending", ...
QString textForm(FriendshipStatus status);
/// An unknown text reads as pending.
FriendshipStatus friendshipStatusFromStored(const QString &text);

/// The call state of the pair of a friend link.
enum class CallStatus { Idle, Ringing, Active };

/// "idle", "ringing", "active".
QString storedName(CallStatus status);
/// "CallStatus.idle", ...
QString textForm(CallStatus status);
/// "ringing" and "active" give their value; anything else, null or absent included, is idle.
CallStatus callStatusFromStored(const QJsonValue &value);

/// One row of "friendships".
struct Friendship {
    QString id;
    QString requesterId;
    QString addresseeId;
    FriendshipStatus status = FriendshipStatus::Pending;
    CallStatus callStatus = CallStatus::Idle;
    std::optional<QString> callCallerId;
    core::UtcTime createdAt;

    /// Throws core::JsonTypeError when a required key is missing or of another kind.
    static Friendship fromJson(const QJsonObject &row);
    QJsonObject toJson() const;

    /// The other user of the pair; the requester for an id that is neither.
    QString friendId(const QString &userId) const;
    /// The media room of a one-to-one call: "dm-" + the smaller id + "-" + the larger one.
    static QString roomNameForPair(const QString &a, const QString &b);

    bool operator==(const Friendship &) const = default;
};

} // namespace quenli::models
