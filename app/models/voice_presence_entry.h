#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace quenli::models {

/// One participant listed under a voice channel, from a "voice_participants"
/// row with its user.
struct VoicePresenceEntry {
    QString userId;
    /// The user's display name, else the username, else empty.
    QString username;
    std::optional<QString> avatarPath;
    bool muted = false;
    bool deafened = false;
    bool cameraOn = false;
    bool screenSharing = false;

    /// A row of "user_id, muted, deafened, camera_on, screen_sharing,
    /// users(username, display_name, avatar_path)"; missing flags are false.
    static VoicePresenceEntry fromRow(const QJsonObject &row);
    bool operator==(const VoicePresenceEntry &) const = default;
};

} // namespace quenli::models
