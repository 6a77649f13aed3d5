#include "ui/voice/tile_pool.h"

#include "media/participant.h"

namespace quenli::ui::voice {

TilePool::TilePool(TileDeps deps, QWidget *parent)
    : m_deps(deps)
    , m_parent(parent)
{
}

VideoTile *TilePool::tile(const QString &key, const std::function<void(VideoTile *)> &made)
{
    if (VideoTile *kept = m_tiles.value(key))
        return kept;
    auto *tile = new VideoTile(m_deps.theme, m_deps.pictures, m_parent);
    tile->setObjectName(key);
    tile->setSaturation(m_deps.saturation);
    m_tiles.insert(key, tile);
    if (made)
        made(tile);
    tile->show();
    return tile;
}

void TilePool::keepOnly(const QStringList &keys)
{
    // Out of the pool first: what a retiring tile sets off (a publication
    // enabled again, a refresh) may come back here.
    QList<VideoTile *> gone;
    for (auto it = m_tiles.begin(); it != m_tiles.end();) {
        if (keys.contains(it.key())) {
            ++it;
            continue;
        }
        gone.append(it.value());
        it = m_tiles.erase(it);
    }
    for (VideoTile *tile : std::as_const(gone)) {
        // A frame, a paint or the tile's own event may still be on its way
        // to it: it stops taking them now and goes once they are over.
        tile->retire();
        tile->deleteLater();
    }
}

VideoTileModel tileModelFor(
    const TileEntry &entry, const QHash<QString, bool> &talking, const QHash<QString, bool> &deafened, bool paused)
{
    const QString identity = entry.participant ? entry.participant->identity() : QString();
    return { entry.participant, entry.mode, talking.value(identity, false), deafened.value(identity, false), paused,
        paused };
}

} // namespace quenli::ui::voice
