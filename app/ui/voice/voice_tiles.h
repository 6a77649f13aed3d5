#pragma once

#include "ui/voice/video_tile.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

namespace quenli::media {
class Participant;
}

namespace quenli::ui::voice {

/// One place in a room's tiles: a participant's camera or shared screen.
struct TileEntry {
    QPointer<media::Participant> participant;
    TileMode mode = TileMode::Camera;
    /// The identity, then ":camera" or ":screen": a tile's name across rebuilds.
    QString key() const;
    bool operator==(const TileEntry &) const = default;
};

/// A camera tile for every participant, in order, each preceded by a screen
/// tile while that participant shares a live, unmuted screen.
QList<TileEntry> buildTileEntries(const QList<media::Participant *> &participants);

/// A screen tile pauses while more than one screen is shown, so that no more
/// than one incoming share is received at a time; camera tiles never pause.
bool shouldPauseTile(const TileEntry &entry, const QList<TileEntry> &tiles);

QStringList tileKeys(const QList<TileEntry> &tiles);

/// The tiles of `order` first, in its order (keys without a tile skipped),
/// then the others in their built order; unchanged without an order.
QList<TileEntry> applyTileOrder(const QList<TileEntry> &tiles, const std::optional<QStringList> &order);

/// `keys` with the key at `from` moved to `to`; none when nothing moves.
std::optional<QStringList> movedTileKeys(QStringList keys, int from, int to);

/// The index of the first tile named `key`, else 0.
int focusedTileIndex(const QList<TileEntry> &tiles, const std::optional<QString> &key);

} // namespace quenli::ui::voice
