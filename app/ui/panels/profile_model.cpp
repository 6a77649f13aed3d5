/*
 * Turns user, friendship, presence and bot data into the plain values that the profile cards draw,
 * without keeping state between calls. userProfileFor fills its model in stages: identity first,
 * then either presence and account age or a privacy note, then the friendship actions. The date
 * and pill functions supply wording and colours, so the status choices made here stay apart from
 * how they look.
 */
#include "ui/panels/profile_model.h"

#include "ui/panels/panel_deps.h"

namespace quenli::ui::panels {
namespace {

// Declined and blocked friendships are treated like having none, so the one offer is a new
// request. What remains after the accepted case counts as an open request, and requesterId decides
// its side: the sender may cancel, the receiver may accept or decline.
QList<ProfileAction> actionsFor(const std::optional<models::Friendship> &friendship, const QString &myId)
{
    using models::FriendshipStatus;
    if (!friendship || friendship->status == FriendshipStatus::Declined
        || friendship->status == FriendshipStatus::Blocked)
        return { ProfileAction::AddFriend };
    if (friendship->status == FriendshipStatus::Accepted)
        return { ProfileAction::Message, ProfileAction::RemoveFriend };
    if (friendship->requesterId == myId)
        return { ProfileAction::CancelRequest };
    return { ProfileAction::AcceptRequest, ProfileAction::Decline };
}

} // namespace

UserProfileModel userProfileFor(const UserProfileInputs &inputs)
{
    UserProfileModel model;
    // The untouched model still has loading set to true, so a missing profile shows the progress
    // indicator whatever the reason it is missing.
    if (!inputs.profile)
        return model;
    const models::User &user = *inputs.profile;
    const bool self = inputs.userId == inputs.myId;
    // The own profile is never restricted, even when the user hides their status from others.
    const bool restricted = !self && user.statusHidden;
    model.loading = false;
    model.avatarPath = user.avatarPath;
    model.displayName = shownName(user);
    model.username = user.username;
    // An empty headline counts as none, so the optional is set only when there is text to show.
    if (user.headline && !user.headline->isEmpty())
        model.headline = user.headline;
    model.showPresence = !restricted;
    if (!restricted) {
        model.online = inputs.online.contains(inputs.userId);
        // A presence entry outranks the online set. A user in the set with a Dnd entry gets the
        // Dnd pill; without an entry the pill is Online, and in neither place it is Offline.
        const auto live = inputs.presence.constFind(inputs.userId);
        if (live != inputs.presence.cend())
            model.liveStatus = live->status;
        model.pillStatus
            = model.liveStatus.value_or(model.online ? models::UserStatus::Online : models::UserStatus::Offline);
        model.memberSince = QStringLiteral("Member since ") + profileDate(user.createdAt);
    } else if (user.profilePrivacy == models::ProfilePrivacy::Private) {
        model.privacyNote = QStringLiteral("This profile is private");
        model.privateNote = true;
    } else if (user.profilePrivacy == models::ProfilePrivacy::FriendsOnly) {
        model.privacyNote = QStringLiteral("Full profile visible to friends only");
    }
    // The own card keeps an empty action list and an empty friendshipId.
    if (!self) {
        model.actions = actionsFor(inputs.friendship, inputs.myId);
        if (inputs.friendship)
            model.friendshipId = inputs.friendship->id;
    }
    return model;
}

QString profileDate(const core::UtcTime &time)
{
    static const char *const months[]
        = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    // The UTC date makes the result independent of the viewer's time zone. QDate counts months
    // from 1, so March (3) reads months[2].
    const QDate date = time.toDateTime().toUTC().date();
    return QStringLiteral("%1 %2, %3").arg(QLatin1String(months[date.month() - 1])).arg(date.day()).arg(date.year());
}

QString statusPillText(models::UserStatus status)
{
    switch (status) {
    case models::UserStatus::Online:
        return QStringLiteral("Online");
    case models::UserStatus::Idle:
        return QStringLiteral("Idle");
    case models::UserStatus::Dnd:
        return QStringLiteral("Do Not Disturb");
    case models::UserStatus::Invisible:
        return QStringLiteral("Invisible");
    case models::UserStatus::Offline:
        break;
    }
    return QStringLiteral("Offline");
}

// Invisible shares the grey of Offline, although statusPillText gives it a label of its own.
QColor statusPillColor(models::UserStatus status)
{
    switch (status) {
    case models::UserStatus::Online:
        return QColor(0x4C, 0xAF, 0x50);
    case models::UserStatus::Idle:
        return QColor(0xFF, 0x98, 0x00);
    case models::UserStatus::Dnd:
        return QColor(0xF4, 0x43, 0x36);
    case models::UserStatus::Invisible:
    case models::UserStatus::Offline:
        break;
    }
    return QColor(0x9E, 0x9E, 0x9E);
}

BotProfileModel botProfileFor(
    bool loading, const std::optional<models::User> &cached, const std::optional<services::BotExtension> &extension)
{
    BotProfileModel model;
    model.loading = loading;
    model.name = cached ? shownName(*cached) : QStringLiteral("Bot");
    if (cached)
        model.avatarPath = cached->avatarPath;
    // An extension passed in while loading is still true is held back; the name and avatar from
    // the cache appear at once.
    if (!loading)
        model.extension = extension;
    return model;
}

std::optional<QString> botExtensionAuthor(const services::BotExtension &extension)
{
    if (extension.authorUsername && !extension.authorUsername->isEmpty())
        return extension.authorUsername;
    if (extension.authorDisplayName && !extension.authorDisplayName->isEmpty())
        return extension.authorDisplayName;
    return std::nullopt;
}

} // namespace quenli::ui::panels
