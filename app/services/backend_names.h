/*
 * Holds the backend's table and column names, so that services spell them alike and a rename is
 * made in one place. `inline` lets many source files include the header and still share one object
 * per name.
 */
#pragma once

#include <QString>

namespace quenli::services {

// Tables and columns that several services name.
inline const QString kUsers = QStringLiteral("users");
inline const QString kServers = QStringLiteral("servers");
inline const QString kMembers = QStringLiteral("server_members");
inline const QString kChannels = QStringLiteral("channels");
inline const QString kCategories = QStringLiteral("channel_categories");

inline const QString kId = QStringLiteral("id");
inline const QString kServerId = QStringLiteral("server_id");
inline const QString kUserId = QStringLiteral("user_id");
inline const QString kChannelId = QStringLiteral("channel_id");
inline const QString kRecipientId = QStringLiteral("recipient_id");
inline const QString kFriendId = QStringLiteral("friend_id");
inline const QString kCreatedAt = QStringLiteral("created_at");

} // namespace quenli::services
