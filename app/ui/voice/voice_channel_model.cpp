/*
 * Builds the state of a voice channel view from the room and its surroundings. Without a room it
 * describes the join screen; with a room but no participants, the connection state decides between
 * joining and an empty room. Otherwise it gathers the participants, the local one first, and turns
 * them into tiles with their talking and deafened states.
 */
#include "ui/voice/voice_channel_model.h"

#include "media/local_participant.h"
#include "media/media_room.h"
#include "media/remote_participant.h"

namespace quenli::ui::voice {

using providers::VoiceConnectionState;

QHash<QString, bool> deafenedFor(
    const QString &ownIdentity, bool ownDeafened, const QList<models::VoicePresenceEntry> &presence)
{
    QHash<QString, bool> deafened;
    if (!ownIdentity.isEmpty())
        deafened.insert(ownIdentity, ownDeafened);
    // The own entry is skipped because ownDeafened already decides it. Others are stored only when
    // deafened, so a missing key means not deafened.
    for (const models::VoicePresenceEntry &entry : presence) {
        if (entry.userId != ownIdentity && entry.deafened)
            deafened.insert(entry.userId, true);
    }
    return deafened;
}

QString participantCountText(int count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" participant") : QStringLiteral(" participants"));
}

VoiceChannelModel voiceChannelFor(const VoiceChannelInputs &in)
{
    VoiceChannelModel model;
    media::MediaRoom *room = in.room;
    if (!room) {
        model.phase = VoiceChannelModel::Phase::Join;
        // With no channel name the model gets "voice", canConnect false and canSpeak true,
        // whatever the two input flags say.
        model.channelName = in.channelName.value_or(QStringLiteral("voice"));
        model.canConnect = in.channelName && in.canConnect;
        model.canSpeak = !in.channelName || in.canSpeak;
        return model;
    }
    QList<media::Participant *> participants;
    media::LocalParticipant *local = room->localParticipant();
    if (local)
        participants.append(local);
    for (media::RemoteParticipant *remote : room->remoteParticipants())
        participants.append(remote);
    if (participants.isEmpty()) {
        const bool joining
            = in.state == VoiceConnectionState::Connecting || in.state == VoiceConnectionState::Reconnecting;
        model.phase = joining ? VoiceChannelModel::Phase::Joining : VoiceChannelModel::Phase::NoParticipants;
        return model;
    }
    model.phase = VoiceChannelModel::Phase::Room;
    model.participantCount = int(participants.size());
    model.tiles = buildTileEntries(participants);
    model.talking = in.talking;
    model.deafened = deafenedFor(local ? local->identity() : QString(), in.ownDeafened, in.presence);
    return model;
}

} // namespace quenli::ui::voice
