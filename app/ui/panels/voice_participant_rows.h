#pragma once

#include "models/voice_presence_entry.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace quenli::ui::panels {

/// The own side of the voice rows: the signed-in user and the local voice state.
struct OwnVoiceState {
    /// None while signed out.
    std::optional<QString> userId;
    QString displayName;
    std::optional<QString> avatarPath;
    /// The room the user is in (or joining).
    std::optional<QString> joinedChannelId;
    bool connected = false;
    bool muted = false;
    bool deafened = false;
    bool cameraOn = false;
    bool screenSharing = false;
    QHash<QString, bool> talking;
    bool operator==(const OwnVoiceState &) const = default;
};

/// One participant under a voice channel as shown.
struct VoiceParticipantRow {
    QString userId;
    /// The entry's name, else the user id.
    QString name;
    std::optional<QString> avatarPath;
    /// The user's own row: no menu, the local flags.
    bool own = false;
    /// Stands in for the own row until it arrives; faint with a ring while connecting.
    bool connecting = false;
    bool talking = false;
    bool muted = false;
    bool deafened = false;
    bool cameraOn = false;
    bool screenSharing = false;
    bool operator==(const VoiceParticipantRow &) const = default;
};

/// The presence rows of `channelId`, led by a stand-in for the user while
/// joining it and the own row has not arrived. A muted participant never talks.
QList<VoiceParticipantRow> voiceParticipantRowsFor(
    const QString &channelId, const QList<models::VoicePresenceEntry> &entries, const OwnVoiceState &own);

} // namespace quenli::ui::panels
