#pragma once

#include "models/voice_presence_entry.h"
#include "providers/voice_connection_state.h"
#include "ui/voice/voice_tiles.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

namespace quenli::media {
class MediaRoom;
}

namespace quenli::ui::voice {

struct VoiceChannelInputs {
    /// The voice service's room, whichever it is.
    QPointer<media::MediaRoom> room;
    providers::VoiceConnectionState state = providers::VoiceConnectionState::Disconnected;
    QHash<QString, bool> talking;
    bool ownDeafened = false;
    /// The presence rows of the joined room's channel.
    QList<models::VoicePresenceEntry> presence;
    /// The selected channel's name and permissions, used while in no room.
    std::optional<QString> channelName;
    bool canConnect = false;
    bool canSpeak = true;
};

struct VoiceChannelModel {
    enum class Phase {
        /// In no room: the selected channel's join panel.
        Join,
        /// A room without participants yet, connecting.
        Joining,
        NoParticipants,
        Room,
    };
    Phase phase = Phase::Join;
    QString channelName;
    bool canConnect = false;
    bool canSpeak = true;
    int participantCount = 0;
    /// Local participant first, in built order.
    QList<TileEntry> tiles;
    QHash<QString, bool> talking;
    QHash<QString, bool> deafened;
    bool operator==(const VoiceChannelModel &) const = default;
};

VoiceChannelModel voiceChannelFor(const VoiceChannelInputs &inputs);

/// The own identity keeps the own flag; others are deafened by their presence rows.
QHash<QString, bool> deafenedFor(
    const QString &ownIdentity, bool ownDeafened, const QList<models::VoicePresenceEntry> &presence);

/// "1 participant", "2 participants".
QString participantCountText(int count);

} // namespace quenli::ui::voice
