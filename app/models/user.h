#pragma once

#include "core/utc_time.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace quenli::models {

enum class UserStatus { Online, Idle, Dnd, Invisible, Offline };

/// "online", "idle", ...: the value of the "status" column.
QString storedName(UserStatus status);
/// "UserStatus.online", ...
QString textForm(UserStatus status);
/// The four active names give their value; anything else (null, another text) is offline.
UserStatus userStatusFromStored(const QJsonValue &value);

enum class ProfilePrivacy { Public, FriendsOnly, Private };

/// "public", "friends_only", "private".
QString storedName(ProfilePrivacy privacy);
/// "ProfilePrivacy.public", "ProfilePrivacy.friendsOnly", ...
QString textForm(ProfilePrivacy privacy);
/// "friends_only" and "private" give their value; anything else is public.
ProfilePrivacy profilePrivacyFromStored(const QJsonValue &value);

/// One row of "users".
struct User {
    QString id;
    QString authId;
    QString username;
    QString displayName;
    std::optional<QString> avatarPath;
    core::UtcTime createdAt;
    UserStatus status = UserStatus::Offline;
    std::optional<QString> headline;
    core::UtcTime lastSeen;
    ProfilePrivacy profilePrivacy = ProfilePrivacy::Public;
    /// The row carried "status" with no value: presence withheld, unlike a row with no status key.
    bool statusHidden = false;
    QStringList serverOrder;
    bool isBot = false;

    /// Throws core::JsonTypeError when "id" or "username" is missing or a key has the wrong kind.
    /// A row without "created_at" is dated `now`.
    static User fromJson(const QJsonObject &row, core::UtcTime now);
    static User fromJson(const QJsonObject &row);
    /// id, auth_id, username, display_name, avatar_path (null when none), created_at; nothing else.
    QJsonObject toJson() const;

    User copyWith(std::optional<UserStatus> status, std::optional<core::UtcTime> lastSeen = std::nullopt,
        std::optional<ProfilePrivacy> profilePrivacy = std::nullopt) const;

    bool operator==(const User &) const = default;
};

} // namespace quenli::models
