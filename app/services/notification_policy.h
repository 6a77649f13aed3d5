#pragma once

#include <QString>

#include <optional>

namespace quenli::services {

/// How loudly new messages of a server or channel announce themselves.
/// "all" is the default and is never stored: a target without a row is in it.
enum class NotificationMode { All, Mentions, Muted };

/// "all", "mentions", "muted".
QString storedName(NotificationMode mode);
/// None for any other text.
std::optional<NotificationMode> notificationModeFromStored(const QString &text);
/// A stored mode as a look-up answers it: a missing row or an unknown text is "all".
NotificationMode notificationModeOrAll(const std::optional<QString> &stored);

/// A server mode other than "all" wins over the channel's.
NotificationMode effectiveNotificationMode(NotificationMode serverMode, NotificationMode channelMode);

/// Whether a channel message announces itself (banner or toast). In
/// "mentions" only "@<own user name>" or "@everyone" does, so without a known
/// own user name nothing does.
bool decideChannelNotice(NotificationMode serverMode, NotificationMode channelMode, const QString &content,
    const std::optional<QString> &ownUsername);

} // namespace quenli::services
