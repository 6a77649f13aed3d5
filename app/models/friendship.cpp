/*
 * Maps friend links and their call state to and from JSON and text. Each status has a stored name
 * used for writing, and a reader that falls back to a default for unknown text. Friendship
 * combines these with its row fields and also works out the other user of the pair and the shared
 * room name.
 */
#include "models/friendship.h"

#include "core/json_row.h"
#include "models/json_write_p.h"

namespace quenli::models {

QString storedName(FriendshipStatus status)
{
    switch (status) {
    case FriendshipStatus::Accepted:
        return QStringLiteral("accepted");
    case FriendshipStatus::Declined:
        return QStringLiteral("declined");
    case FriendshipStatus::Blocked:
        return QStringLiteral("blocked");
    case FriendshipStatus::Pending:
        break;
    }
    // Pending leaves the switch by break and ends here, so the function returns a name on every
    // path.
    return QStringLiteral("pending");
}

QString textForm(FriendshipStatus status)
{
    return QStringLiteral("FriendshipStatus.") + storedName(status);
}

FriendshipStatus friendshipStatusFromStored(const QString &text)
{
    // Compares against storedName, so the spellings live in one place. Pending is left out because
    // it is the fallback; a new status must be added to this list or it will read as pending.
    for (FriendshipStatus status :
        { FriendshipStatus::Accepted, FriendshipStatus::Declined, FriendshipStatus::Blocked }) {
        if (text == storedName(status))
            return status;
    }
    return FriendshipStatus::Pending;
}

QString storedName(CallStatus status)
{
    switch (status) {
    case CallStatus::Ringing:
        return QStringLiteral("ringing");
    case CallStatus::Active:
        return QStringLiteral("active");
    case CallStatus::Idle:
        break;
    }
    return QStringLiteral("idle");
}

QString textForm(CallStatus status)
{
    return QStringLiteral("CallStatus.") + storedName(status);
}

CallStatus callStatusFromStored(const QJsonValue &value)
{
    // toString gives a null string for a value that is not a string, which matches neither name
    // and so ends as Idle.
    const QString text = value.toString();
    if (text == u"ringing")
        return CallStatus::Ringing;
    if (text == u"active")
        return CallStatus::Active;
    return CallStatus::Idle;
}

Friendship Friendship::fromJson(const QJsonObject &object)
{
    const core::JsonRow row(object);
    Friendship friendship;
    friendship.id = row.req<QString>(u"id");
    friendship.requesterId = row.req<QString>(u"requester_id");
    friendship.addresseeId = row.req<QString>(u"addressee_id");
    friendship.status = friendshipStatusFromStored(row.req<QString>(u"status"));
    // Read from the object directly, not through row, so a missing or odd call state gives Idle
    // instead of an error.
    friendship.callStatus = callStatusFromStored(object.value(QLatin1String("call_status")));
    friendship.callCallerId = row.opt<QString>(u"call_caller_id");
    friendship.createdAt = row.req<core::UtcTime>(u"created_at");
    return friendship;
}

QJsonObject Friendship::toJson() const
{
    return QJsonObject {
        { QLatin1String("id"), id },
        { QLatin1String("requester_id"), requesterId },
        { QLatin1String("addressee_id"), addresseeId },
        { QLatin1String("status"), storedName(status) },
        { QLatin1String("call_status"), storedName(callStatus) },
        { QLatin1String("call_caller_id"), detail::nullable(callCallerId) },
        { QLatin1String("created_at"), createdAt.toIso() },
    };
}

QString Friendship::friendId(const QString &userId) const
{
    return requesterId == userId ? addresseeId : requesterId;
}

QString Friendship::roomNameForPair(const QString &a, const QString &b)
{
    // Plain UTF-16 code-unit order, so both sides of a call agree on the name.
    const bool aFirst = a < b;
    // For "u2" and "u10" the name is "dm-u10-u2" whichever is passed first, since '1' sorts before
    // '2'; the order is not numeric.
    return QStringLiteral("dm-") + (aFirst ? a : b) + QLatin1Char('-') + (aFirst ? b : a);
}

} // namespace quenli::models
