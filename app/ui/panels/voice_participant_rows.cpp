/*
 * Merges a channel's presence entries with the local voice state into display rows, in the order
 * of the entries. For the user's own entry the local flags replace the published ones, so a local
 * mute shows even while the entry still says otherwise.
 */
#include "ui/panels/voice_participant_rows.h"

namespace quenli::ui::panels {

QList<VoiceParticipantRow> voiceParticipantRowsFor(
    const QString &channelId, const QList<models::VoicePresenceEntry> &entries, const OwnVoiceState &own)
{
    QList<VoiceParticipantRow> rows;
    const bool listed = own.userId && std::any_of(entries.begin(), entries.end(), [&own](const auto &entry) {
        return entry.userId == *own.userId;
    });
    // An id absent from the talking map counts as silent.
    const auto talks = [&own](const QString &userId, bool muted) { return !muted && own.talking.value(userId, false); };
    if (own.userId && own.joinedChannelId == channelId && !listed) {
        VoiceParticipantRow local;
        local.userId = *own.userId;
        local.name = own.displayName.isEmpty() ? *own.userId : own.displayName;
        local.avatarPath = own.avatarPath;
        local.own = true;
        local.connecting = !own.connected;
        local.talking = talks(local.userId, own.muted);
        local.muted = own.muted;
        local.deafened = own.deafened;
        local.cameraOn = own.cameraOn;
        local.screenSharing = own.screenSharing;
        rows.append(local);
    }
    for (const models::VoicePresenceEntry &entry : entries) {
        VoiceParticipantRow row;
        row.userId = entry.userId;
        row.name = entry.username.isEmpty() ? entry.userId : entry.username;
        row.avatarPath = entry.avatarPath;
        row.own = own.userId == entry.userId;
        row.muted = row.own ? own.muted : entry.muted;
        row.deafened = row.own ? own.deafened : entry.deafened;
        row.cameraOn = row.own ? own.cameraOn : entry.cameraOn;
        row.screenSharing = row.own ? own.screenSharing : entry.screenSharing;
        row.talking = talks(row.userId, row.muted);
        rows.append(row);
    }
    return rows;
}

} // namespace quenli::ui::panels
