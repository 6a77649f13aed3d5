/*
 * Adds to a participant the typed view of what others publish: the same publications, but as the
 * type whose receiving can be switched on and off.
 */
#pragma once

#include "media/participant.h"

namespace quenli::media {

/// Another participant of the room.
class RemoteParticipant : public Participant {
    Q_OBJECT
public:
    virtual QList<RemoteTrackPublication *> remotePublications() const = 0;

    // Builds a new list on each call, in the order of remotePublications(), without copying the
    // publications.
    QList<RemoteTrackPublication *> remoteAudioPublications() const
    {
        QList<RemoteTrackPublication *> found;
        for (RemoteTrackPublication *publication : remotePublications()) {
            if (publication->kind() == TrackKind::Audio)
                found.append(publication);
        }
        return found;
    }
};

} // namespace quenli::media
