/*
 * Shows one voice tile large and the rest as thumbnails. setModel() trims and refills the tile
 * pool by key and then places the tiles, while a resize only places them again. The focused index
 * is worked out from the stored model each time, so the pause rule and the placement agree on the
 * large tile. A tap changes nothing here; the focus moves when the owner sends a new model.
 */
#include "ui/voice/voice_focus_layout.h"

#include "config/theme_manager.h"
#include "ui/voice/tile_geometry.h"

#include <QPainter>

namespace quenli::ui::voice {

VoiceFocusLayout::VoiceFocusLayout(TileDeps deps, std::function<void(const QString &key)> tileTapped, QWidget *parent)
    : QWidget(parent)
    , m_tileTapped(std::move(tileTapped))
    , m_pool(deps, this)
{
    setObjectName(QStringLiteral("voiceFocus"));
    connect(&deps.theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
}

void VoiceFocusLayout::setModel(const VoiceLayoutModel &model)
{
    // Stored first, since focusedIndex() and placeTiles() read the member and not the argument.
    m_model = model;
    m_pool.keepOnly(tileKeys(m_model.tiles));
    const int focused = focusedIndex();
    for (int i = 0; i < m_model.tiles.size(); ++i) {
        const TileEntry &entry = m_model.tiles.at(i);
        const QString key = entry.key();
        // The tap captures the key rather than an index or the entry, because each setModel()
        // replaces the list those refer to.
        VideoTile *tile = m_pool.tile(key, [this, key](VideoTile *made) {
            const auto tap = [this, key] {
                if (m_tileTapped)
                    m_tileTapped(key);
            };
            connect(made, &VideoTile::clicked, this, tap);
            connect(made, &VideoTile::focusStreamRequested, this, tap);
        });
        // Only the large tile receives a shared screen.
        const bool paused = entry.mode == TileMode::ScreenShare && i != focused;
        tile->setModel(tileModelFor(entry, m_model.talking, m_model.deafened, paused));
    }
    placeTiles();
}

void VoiceFocusLayout::placeTiles()
{
    const int count = int(m_model.tiles.size());
    const FocusGeometry geometry = focusGeometry(QSizeF(size()), count);
    const int focused = focusedIndex();
    // Counted apart from i so that the focused tile leaves no gap in the strip: with four tiles
    // and focus on 1, tiles 0, 2 and 3 take thumbnails 0, 1 and 2.
    int thumb = 0;
    for (int i = 0; i < count; ++i) {
        VideoTile *tile = m_pool.find(m_model.tiles.at(i).key());
        if (!tile)
            continue;
        if (i == focused) {
            // Inside the focus frame when the strip is there.
            const double inset = count > 1 ? 2 : 0;
            tile->setGeometry(geometry.focused.adjusted(inset, inset, -inset, -inset).toRect());
        } else {
            tile->setGeometry(geometry.thumbnails.value(thumb++).toRect());
        }
    }
    update();
}

void VoiceFocusLayout::paintEvent(QPaintEvent *)
{
    // A single tile has no strip and gets no frame, matching its zero inset in placeTiles().
    if (m_model.tiles.size() < 2)
        return;
    const FocusGeometry geometry = focusGeometry(QSizeF(size()), int(m_model.tiles.size()));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_pool.deps().theme.current().extension.accent, 2));
    p.setBrush(Qt::NoBrush);
    // Pulled in by 1, the 2 wide pen covers 0 to 2 from the edge, which is the band the tile's
    // inset leaves free.
    p.drawRoundedRect(geometry.focused.adjusted(1, 1, -1, -1), 9, 9);
}

void VoiceFocusLayout::resizeEvent(QResizeEvent *)
{
    placeTiles();
}

} // namespace quenli::ui::voice
