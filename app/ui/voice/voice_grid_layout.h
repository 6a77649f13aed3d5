#pragma once

#include "ui/voice/tile_pool.h"
#include "ui/voice/voice_tiles.h"

#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

namespace quenli::ui::voice {

/// What the grid and the focus layout show.
struct VoiceLayoutModel {
    QList<TileEntry> tiles;
    /// By identity; a missing one is not talking (not deafened).
    QHash<QString, bool> talking;
    QHash<QString, bool> deafened;
    /// The focus layout's large tile (the first when none has this key).
    std::optional<QString> focusedKey;
    bool operator==(const VoiceLayoutModel &) const = default;
};

struct VoiceGridActions {
    /// The tapped tile's key and the keys of all tiles in their order.
    std::function<void(const QString &key, const QStringList &keys)> tileTapped;
    /// All keys in the order a drag left them; the owner reorders.
    std::function<void(const QStringList &keys)> reordered;
};

/// A room's tiles in the largest 16:9 cells that fit. A tap asks to focus
/// a tile; holding one for half a second picks it up, and dropping it on
/// another cell asks for the new order.
class VoiceGridLayout final : public QWidget {
    Q_OBJECT
public:
    VoiceGridLayout(TileDeps deps, VoiceGridActions actions, QWidget *parent = nullptr,
        std::chrono::milliseconds hold = std::chrono::milliseconds(500));

    void setModel(const VoiceLayoutModel &model);
    const VoiceLayoutModel &model() const { return m_model; }
    VideoTile *tile(const QString &key) const { return m_pool.find(key); }
    std::optional<int> draggingIndex() const { return m_dragging; }
    std::optional<int> hoverIndex() const { return m_hover; }
    /// The copy under the pointer while a tile is dragged.
    VideoTile *dragCopy() const { return m_copy; }
    QWidget *placeholder() const { return m_placeholder; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeTiles();
    int indexOf(const QObject *tile) const;
    std::optional<int> cellAt(QPoint at) const;
    void startDrag();
    void moveDrag(QPoint at);
    void endDrag(std::optional<int> dropOn);

    VoiceGridActions m_actions;
    TilePool m_pool;
    VoiceLayoutModel m_model;
    QList<QRectF> m_cells;
    QTimer m_hold;
    std::optional<int> m_pressed;
    QPoint m_grab;
    std::optional<int> m_dragging;
    std::optional<int> m_hover;
    QWidget *m_placeholder;
    QPointer<VideoTile> m_copy;
};

} // namespace quenli::ui::voice
