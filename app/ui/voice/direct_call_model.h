#pragma once

#include "models/user.h"
#include "providers/voice_connection_state.h"
#include "ui/voice/tile_geometry.h"
#include "ui/voice/video_tile.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <chrono>
#include <optional>

namespace quenli::media {
class MediaRoom;
}

namespace quenli::ui::voice {

/// One place in a call's arrangement: a participant's camera or screen, or
/// the friend being rung. Keys: "local:screen", "local:camera",
/// "remote:screen", "remote:camera", "remote:ringing".
struct CallTile {
    QString key;
    /// Without a participant the tile is the ringing friend.
    VideoTileModel video;
    bool operator==(const CallTile &) const = default;
    bool isRinging() const { return key == QLatin1String("remote:ringing"); }
};

struct DirectCallInputs {
    /// The friend as cached, none when not cached.
    std::optional<models::User> friendUser;
    QPointer<media::MediaRoom> room;
    QHash<QString, bool> talking;
    bool ownDeafened = false;
    providers::VoiceConnectionState state = providers::VoiceConnectionState::Disconnected;
    bool ringing = false;
};

struct DirectCallModel {
    QString friendName;
    std::optional<QString> friendAvatarPath;
    providers::VoiceConnectionState state = providers::VoiceConnectionState::Disconnected;
    /// Empty while nothing is there yet ("Connecting...").
    QList<CallTile> tiles;
    /// Neither has the friend joined nor is the friend being rung.
    bool showRing = false;
    bool operator==(const DirectCallModel &) const = default;
};

DirectCallModel directCallFor(const DirectCallInputs &inputs);

/// "00:07", "59:59", from an hour on "1:00:00".
QString formatCallDuration(std::chrono::seconds elapsed);

/// The large tile: a still valid choice, else the first remote tile, else the first.
int focusedIndexFor(std::optional<int> chosen, const QList<CallTile> &tiles);

} // namespace quenli::ui::voice
