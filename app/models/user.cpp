/*
 * Reads user rows into the struct and maps the two enums to and from their stored text. Only id
 * and username are required; the other fields fall back to a default, to none or to a field read
 * earlier, so the order of the reads matters. toJson writes the identity columns only, so status,
 * headline, privacy and server order do not survive a round trip.
 */
#include "models/user.h"

#include "core/clock.h"
#include "core/json_row.h"
#include "models/json_write_p.h"

namespace quenli::models {

QString storedName(UserStatus status)
{
    // There is no default label, so a compiler can warn about a status added without a case.
    // Offline leaves the switch and shares the final return.
    switch (status) {
    case UserStatus::Online:
        return QStringLiteral("online");
    case UserStatus::Idle:
        return QStringLiteral("idle");
    case UserStatus::Dnd:
        return QStringLiteral("dnd");
    case UserStatus::Invisible:
        return QStringLiteral("invisible");
    case UserStatus::Offline:
        break;
    }
    return QStringLiteral("offline");
}

QString textForm(UserStatus status)
{
    return QStringLiteral("UserStatus.") + storedName(status);
}

UserStatus userStatusFromStored(const QJsonValue &value)
{
    const QString text = value.toString();
    // Offline is left out because it is the fallback anyway. A new status must join this list, or
    // its stored name would read back as offline.
    for (UserStatus status : { UserStatus::Online, UserStatus::Idle, UserStatus::Dnd, UserStatus::Invisible }) {
        if (text == storedName(status))
            return status;
    }
    return UserStatus::Offline;
}

QString storedName(ProfilePrivacy privacy)
{
    switch (privacy) {
    case ProfilePrivacy::FriendsOnly:
        return QStringLiteral("friends_only");
    case ProfilePrivacy::Private:
        return QStringLiteral("private");
    case ProfilePrivacy::Public:
        break;
    }
    return QStringLiteral("public");
}

QString textForm(ProfilePrivacy privacy)
{
    // Spelled out instead of built from storedName, as the two forms differ: "friends_only" is
    // stored, "friendsOnly" is shown here.
    switch (privacy) {
    case ProfilePrivacy::FriendsOnly:
        return QStringLiteral("ProfilePrivacy.friendsOnly");
    case ProfilePrivacy::Private:
        return QStringLiteral("ProfilePrivacy.private");
    case ProfilePrivacy::Public:
        break;
    }
    return QStringLiteral("ProfilePrivacy.public");
}

ProfilePrivacy profilePrivacyFromStored(const QJsonValue &value)
{
    // A value that is not text gives an empty string, which matches neither name below.
    const QString text = value.toString();
    if (text == u"friends_only")
        return ProfilePrivacy::FriendsOnly;
    if (text == u"private")
        return ProfilePrivacy::Private;
    return ProfilePrivacy::Public;
}

User User::fromJson(const QJsonObject &object, core::UtcTime now)
{
    const core::JsonRow row(object);
    User user;
    user.id = row.req<QString>(u"id");
    user.authId = row.get<QString>(u"auth_id", QString());
    user.username = row.req<QString>(u"username");
    // Needs the username read just above, which stands in for a missing display name.
    user.displayName = row.get<QString>(u"display_name", user.username);
    user.avatarPath = row.opt<QString>(u"avatar_path");
    user.createdAt = row.get<core::UtcTime>(u"created_at", now);
    // Taken from the raw object instead of through the row, so a status of the wrong kind reads as
    // offline and does not fail the whole user.
    user.status = userStatusFromStored(object.value(QLatin1String("status")));
    user.headline = row.opt<QString>(u"headline");
    // Must follow createdAt: a row with neither date gets `now` for both.
    user.lastSeen = row.get<core::UtcTime>(u"last_seen", user.createdAt);
    user.profilePrivacy = profilePrivacyFromStored(object.value(QLatin1String("profile_privacy")));
    // A null status gives Offline with statusHidden true; a row without the key gives Offline with
    // statusHidden false.
    user.statusHidden = row.isNull(u"status");
    user.serverOrder = row.get<QStringList>(u"server_order", {});
    user.isBot = row.get<bool>(u"is_bot", false);
    return user;
}

User User::fromJson(const QJsonObject &row)
{
    return fromJson(row, core::SystemClock().now());
}

QJsonObject User::toJson() const
{
    return QJsonObject {
        { QLatin1String("id"), id },
        { QLatin1String("auth_id"), authId },
        { QLatin1String("username"), username },
        { QLatin1String("display_name"), displayName },
        { QLatin1String("avatar_path"), detail::nullable(avatarPath) },
        { QLatin1String("created_at"), createdAt.toIso() },
    };
}

User User::copyWith(std::optional<UserStatus> newStatus, std::optional<core::UtcTime> newLastSeen,
    std::optional<ProfilePrivacy> newPrivacy) const
{
    // An argument left out keeps the current value. Everything else is carried over, including
    // statusHidden, even when a new status is given.
    User copy = *this;
    if (newStatus)
        copy.status = *newStatus;
    if (newLastSeen)
        copy.lastSeen = *newLastSeen;
    if (newPrivacy)
        copy.profilePrivacy = *newPrivacy;
    return copy;
}

} // namespace quenli::models
