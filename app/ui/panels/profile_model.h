#pragma once

#include "models/friendship.h"
#include "models/user.h"
#include "services/profile_service.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace quenli::ui::panels {

/// The friendship actions a profile card offers, top to bottom.
enum class ProfileAction { Message, RemoveFriend, CancelRequest, AcceptRequest, Decline, AddFriend };

struct UserProfileInputs {
    QString userId;
    QString myId;
    /// None while loading and when the fetch failed or found nothing.
    std::optional<models::User> profile;
    QSet<QString> online;
    QHash<QString, models::User> presence;
    std::optional<models::Friendship> friendship;
};

struct UserProfileModel {
    /// The card shows only its progress indicator.
    bool loading = true;
    std::optional<QString> avatarPath;
    QString displayName;
    QString username;
    std::optional<QString> headline;
    /// The avatar's presence dot and the status pill; none for a restricted view.
    bool showPresence = false;
    bool online = false;
    std::optional<models::UserStatus> liveStatus;
    models::UserStatus pillStatus = models::UserStatus::Offline;
    /// "This profile is private" or "Full profile visible to friends only".
    std::optional<QString> privacyNote;
    bool privateNote = false;
    /// "Member since Mar 5, 2024"; none for a restricted view.
    std::optional<QString> memberSince;
    QList<ProfileAction> actions;
    /// The friendship the actions change.
    QString friendshipId;
    bool operator==(const UserProfileModel &) const = default;
};

UserProfileModel userProfileFor(const UserProfileInputs &inputs);
/// "Mar 5, 2024": the date of `time` in UTC.
QString profileDate(const core::UtcTime &time);
/// The pill's text and colour for a status.
QString statusPillText(models::UserStatus status);
QColor statusPillColor(models::UserStatus status);

struct BotProfileModel {
    bool loading = true;
    QString name;
    std::optional<QString> avatarPath;
    std::optional<services::BotExtension> extension;
    bool operator==(const BotProfileModel &) const = default;
};

/// `cached`: the bot's entry in the user cache, if any.
BotProfileModel botProfileFor(
    bool loading, const std::optional<models::User> &cached, const std::optional<services::BotExtension> &extension);
/// The author line's name: the username, else the display name.
std::optional<QString> botExtensionAuthor(const services::BotExtension &extension);

} // namespace quenli::ui::panels
