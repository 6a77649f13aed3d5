/*
 * Turns a room's participants into an ordered list of tiles and answers questions of order and
 * focus on it. The functions keep no state; tiles are matched by key, not by index, because
 * indexes shift when a tile comes or goes. tileKeys and movedTileKeys yield a key order, and
 * applyTileOrder lays such an order over a freshly built list.
 */
#include "ui/voice/voice_tiles.h"

#include "media/participant.h"

#include <QHash>

namespace quenli::ui::voice {

QString TileEntry::key() const
{
    // The QPointer turns null once the participant is destroyed; the key is then the bare suffix.
    const QString identity = participant ? participant->identity() : QString();
    return identity + (mode == TileMode::ScreenShare ? QStringLiteral(":screen") : QStringLiteral(":camera"));
}

QList<TileEntry> buildTileEntries(const QList<media::Participant *> &participants)
{
    QList<TileEntry> tiles;
    for (media::Participant *participant : participants) {
        if (!participant)
            continue;
        if (sharesScreen(*participant))
            tiles.append({ participant, TileMode::ScreenShare });
        tiles.append({ participant, TileMode::Camera });
    }
    return tiles;
}

bool shouldPauseTile(const TileEntry &entry, const QList<TileEntry> &tiles)
{
    if (entry.mode != TileMode::ScreenShare)
        return false;
    // One share counts 1 and plays; two count 2, and then both pause.
    return std::count_if(tiles.begin(), tiles.end(), [](const TileEntry &tile) {
        return tile.mode == TileMode::ScreenShare;
    }) > 1;
}

QStringList tileKeys(const QList<TileEntry> &tiles)
{
    QStringList keys;
    keys.reserve(tiles.size());
    for (const TileEntry &tile : tiles)
        keys.append(tile.key());
    return keys;
}

QList<TileEntry> applyTileOrder(const QList<TileEntry> &tiles, const std::optional<QStringList> &order)
{
    if (!order)
        return tiles;
    QHash<QString, qsizetype> index;
    for (qsizetype i = 0; i < tiles.size(); ++i)
        index.insert(tiles.at(i).key(), i);
    QList<TileEntry> ordered;
    // Marks tiles already placed, so a key repeated in the order places its tile once. Tiles a, b,
    // c with the order c, x, c give c, a, b.
    QList<bool> taken(tiles.size(), false);
    for (const QString &key : *order) {
        const auto found = index.constFind(key);
        if (found == index.constEnd() || taken.at(*found))
            continue;
        taken[*found] = true;
        ordered.append(tiles.at(*found));
    }
    for (qsizetype i = 0; i < tiles.size(); ++i) {
        if (!taken.at(i))
            ordered.append(tiles.at(i));
    }
    return ordered;
}

std::optional<QStringList> movedTileKeys(QStringList keys, int from, int to)
{
    if (from == to || from < 0 || to < 0 || from >= keys.size() || to >= keys.size())
        return std::nullopt;
    // Moving 0 to 2 in a, b, c gives b, c, a.
    keys.move(from, to);
    return keys;
}

int focusedTileIndex(const QList<TileEntry> &tiles, const std::optional<QString> &key)
{
    if (!key)
        return 0;
    for (int i = 0; i < tiles.size(); ++i) {
        if (tiles.at(i).key() == *key)
            return i;
    }
    return 0;
}

} // namespace quenli::ui::voice
