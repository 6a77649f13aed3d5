#pragma once

#include "ui/voice/tile_pool.h"
#include "ui/voice/voice_grid_layout.h"

#include <QWidget>

#include <functional>

namespace quenli::ui::voice {

/// One tile large and the others as a strip of thumbnails above it; only
/// the large tile plays a shared screen. A tap on any tile asks to focus it.
class VoiceFocusLayout final : public QWidget {
    Q_OBJECT
public:
    VoiceFocusLayout(TileDeps deps, std::function<void(const QString &key)> tileTapped, QWidget *parent = nullptr);

    void setModel(const VoiceLayoutModel &model);
    const VoiceLayoutModel &model() const { return m_model; }
    VideoTile *tile(const QString &key) const { return m_pool.find(key); }
    int focusedIndex() const { return focusedTileIndex(m_model.tiles, m_model.focusedKey); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeTiles();

    std::function<void(const QString &key)> m_tileTapped;
    TilePool m_pool;
    VoiceLayoutModel m_model;
};

} // namespace quenli::ui::voice
