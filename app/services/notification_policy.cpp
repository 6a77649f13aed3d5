/*
 * Converts notification modes to and from their stored text and decides whether a channel message
 * is announced. The decision first merges the server's and channel's modes into one and then looks
 * at the message text only if that mode asks for mentions.
 */
#include "services/notification_policy.h"

namespace quenli::services {

QString storedName(NotificationMode mode)
{
    switch (mode) {
    case NotificationMode::All:
        return QStringLiteral("all");
    case NotificationMode::Mentions:
        return QStringLiteral("mentions");
    case NotificationMode::Muted:
        return QStringLiteral("muted");
    }
    // Reached only by a value outside the enumerators, which is then treated as the default.
    return QStringLiteral("all");
}

std::optional<NotificationMode> notificationModeFromStored(const QString &text)
{
    // Searches through storedName, so both directions share one spelling. The match is exact:
    // "Muted" gives no value.
    for (const NotificationMode mode : { NotificationMode::All, NotificationMode::Mentions, NotificationMode::Muted }) {
        if (text == storedName(mode))
            return mode;
    }
    return std::nullopt;
}

NotificationMode notificationModeOrAll(const std::optional<QString> &stored)
{
    if (!stored)
        return NotificationMode::All;
    return notificationModeFromStored(*stored).value_or(NotificationMode::All);
}

NotificationMode effectiveNotificationMode(NotificationMode serverMode, NotificationMode channelMode)
{
    // Server "muted" with channel "all" gives "muted"; server "all" with channel "mentions" gives
    // "mentions".
    return serverMode == NotificationMode::All ? channelMode : serverMode;
}

bool decideChannelNotice(NotificationMode serverMode, NotificationMode channelMode, const QString &content,
    const std::optional<QString> &ownUsername)
{
    switch (effectiveNotificationMode(serverMode, channelMode)) {
    case NotificationMode::All:
        return true;
    case NotificationMode::Muted:
        return false;
    case NotificationMode::Mentions:
        return ownUsername
            && (content.contains(QLatin1Char('@') + *ownUsername) || content.contains(QLatin1String("@everyone")));
    }
    return false;
}

} // namespace quenli::services
