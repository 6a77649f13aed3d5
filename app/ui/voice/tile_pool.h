#pragma once

#include "ui/voice/video_tile.h"
#include "ui/voice/voice_tiles.h"

#include <QHash>
#include <QObject>

#include <functional>

namespace quenli::ui::voice {

/// What a layout needs to build its tiles.
struct TileDeps {
    config::ThemeManager &theme;
    kit::AvatarPictures *pictures = nullptr;
    /// How much colour video keeps (videoSaturation of the display).
    double saturation = 0.85;
};

/// The tiles a layout shows, kept by key across rebuilds so that a tile
/// keeps its frame and its share's reception while the list changes.
class TilePool final {
public:
    TilePool(TileDeps deps, QWidget *parent);

    /// The tile of `key`, made (and `made` called on it) when new.
    VideoTile *tile(const QString &key, const std::function<void(VideoTile *)> &made);
    /// Deletes the tiles whose keys are not in `keys`.
    void keepOnly(const QStringList &keys);
    VideoTile *find(const QString &key) const { return m_tiles.value(key); }
    const TileDeps &deps() const { return m_deps; }

private:
    TileDeps m_deps;
    QWidget *m_parent;
    QHash<QString, VideoTile *> m_tiles;
};

/// The tile's model for an entry of a layout.
VideoTileModel tileModelFor(
    const TileEntry &entry, const QHash<QString, bool> &talking, const QHash<QString, bool> &deafened, bool paused);

} // namespace quenli::ui::voice
