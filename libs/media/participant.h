#pragma once

#include "media/track_publication.h"

#include <QList>
#include <QObject>

namespace quenli::media {

/// Someone in a room. Identity, name and metadata come from the token the
/// participant joined with.
class Participant : public QObject {
    Q_OBJECT
public:
    virtual QString identity() const = 0;
    virtual QString name() const = 0;
    virtual QString metadata() const = 0;
    /// The server's id of this participant in this room.
    virtual QString sid() const = 0;
    /// In publishing order.
    virtual QList<TrackPublication *> publications() const = 0;

    QList<TrackPublication *> audioPublications() const { return ofKind(TrackKind::Audio); }
    QList<TrackPublication *> videoPublications() const { return ofKind(TrackKind::Video); }

private:
    QList<TrackPublication *> ofKind(TrackKind kind) const
    {
        QList<TrackPublication *> found;
        for (TrackPublication *publication : publications()) {
            if (publication->kind() == kind)
                found.append(publication);
        }
        return found;
    }
};

} // namespace quenli::media
