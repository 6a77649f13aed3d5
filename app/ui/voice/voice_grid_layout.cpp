/*
 * Arranges voice tiles in a grid and lets the user reorder them by a long press and drag. An event
 * filter on the tiles watches the left button: a press starts the hold timer, its timeout runs
 * startDrag(), moves go to moveDrag() and the release goes to endDrag(), which reports the new key
 * order. The layout does not reorder its own model but waits for the owner to send one through
 * setModel(). The pressed, dragged and hovered tiles are indices into the model's tiles, and
 * m_cells follows the same order.
 */
#include "ui/voice/voice_grid_layout.h"

#include "config/theme_manager.h"
#include "ui/voice/tile_geometry.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>

namespace quenli::ui::voice {

namespace {
constexpr double kDragScale = 0.8;
// Serves both as the inset of the drop target's tile and as the pen width of the frame round it,
// so the two change together.
constexpr int kFrame = 2;

/// The vacated cell while its tile is dragged.
class Placeholder final : public QWidget {
public:
    Placeholder(config::ThemeManager &theme, QWidget *parent)
        : QWidget(parent)
        , m_theme(theme)
    {
        setObjectName(QStringLiteral("voiceGrid.placeholder"));
        // The placeholder lies over the picked-up tile and must not take mouse events meant for
        // what is beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &theme = m_theme.current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Opaque underneath: the picked-up tile must not show through.
        p.setPen(Qt::NoPen);
        p.setBrush(theme.pageBackground);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        p.setPen(QPen(config::withOpacity(theme.extension.mutedForeground, 0.2), 1));
        p.setBrush(config::withOpacity(theme.extension.titleBarBackground, 0.3));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    config::ThemeManager &m_theme;
};
} // namespace

VoiceGridLayout::VoiceGridLayout(
    TileDeps deps, VoiceGridActions actions, QWidget *parent, std::chrono::milliseconds hold)
    : QWidget(parent)
    , m_actions(std::move(actions))
    , m_pool(deps, this)
    , m_placeholder(new Placeholder(deps.theme, this))
{
    setObjectName(QStringLiteral("voiceGrid"));
    m_hold.setSingleShot(true);
    m_hold.setInterval(hold);
    connect(&m_hold, &QTimer::timeout, this, &VoiceGridLayout::startDrag);
    connect(&deps.theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
}

void VoiceGridLayout::setModel(const VoiceLayoutModel &model)
{
    m_model = model;
    const QStringList keys = tileKeys(m_model.tiles);
    // A drag lives only as long as its tiles keep their places.
    if (m_dragging && (*m_dragging >= keys.size()))
        endDrag(std::nullopt);
    m_pool.keepOnly(keys);
    for (const TileEntry &entry : std::as_const(m_model.tiles)) {
        VideoTile *tile = m_pool.tile(entry.key(), [this](VideoTile *made) {
            made->installEventFilter(this);
            // The index is looked up at the tap, since the tile may have changed places since it
            // was made; -1 means it is no longer in the model.
            const auto tap = [this, made] {
                const int index = indexOf(made);
                if (index >= 0 && m_actions.tileTapped)
                    m_actions.tileTapped(m_model.tiles.at(index).key(), tileKeys(m_model.tiles));
            };
            connect(made, &VideoTile::clicked, this, tap);
            connect(made, &VideoTile::focusStreamRequested, this, tap);
        });
        tile->setModel(tileModelFor(entry, m_model.talking, m_model.deafened, shouldPauseTile(entry, m_model.tiles)));
    }
    placeTiles();
}

// Finds a tile by its widget, going through the key of each entry. The -1 for other objects lets
// eventFilter() pass their events on untouched.
int VoiceGridLayout::indexOf(const QObject *tile) const
{
    for (int i = 0; i < m_model.tiles.size(); ++i) {
        if (m_pool.find(m_model.tiles.at(i).key()) == tile)
            return i;
    }
    return -1;
}

void VoiceGridLayout::placeTiles()
{
    const VoiceGrid grid = computeVoiceGrid(QSizeF(size()), int(m_model.tiles.size()));
    m_cells = grid.cells;
    for (int i = 0; i < m_model.tiles.size(); ++i) {
        VideoTile *tile = m_pool.find(m_model.tiles.at(i).key());
        if (!tile)
            continue;
        // The drop target's frame sits inside its cell, around the tile.
        const bool target = m_hover == i && m_dragging != i;
        const double inset = target ? kFrame : 0;
        tile->setGeometry(m_cells.value(i).adjusted(inset, inset, -inset, -inset).toRect());
    }
    // The picked-up tile stays under its placeholder, so it keeps the pointer's grab.
    m_placeholder->setVisible(m_dragging.has_value());
    if (m_dragging) {
        m_placeholder->setGeometry(m_cells.value(*m_dragging).toRect());
        m_placeholder->raise();
    }
    // Raised after the placeholder, so the copy under the pointer stays on top.
    if (m_copy)
        m_copy->raise();
    update();
}

// QRectF::contains() counts the edges as inside, so a point on a shared edge goes to the lower
// index. Outside all cells the result is empty, and a drop there ends the drag without a reorder.
std::optional<int> VoiceGridLayout::cellAt(QPoint at) const
{
    for (int i = 0; i < m_cells.size(); ++i) {
        if (m_cells.at(i).contains(at))
            return i;
    }
    return std::nullopt;
}

void VoiceGridLayout::startDrag()
{
    // Checked again when the timer fires, because the model may have shrunk during the hold.
    if (!m_pressed || *m_pressed >= m_model.tiles.size())
        return;
    const int index = *m_pressed;
    m_dragging = index;
    const TileEntry &entry = m_model.tiles.at(index);
    VideoTileModel copy = tileModelFor(entry, m_model.talking, {}, false);
    // Made outside the pool, so keepOnly() in setModel() does not concern it and it belongs to no
    // cell.
    m_copy = new VideoTile(m_pool.deps().theme, m_pool.deps().pictures, this);
    m_copy->setObjectName(QStringLiteral("voiceGrid.dragCopy"));
    m_copy->setSaturation(m_pool.deps().saturation);
    m_copy->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *opacity = new QGraphicsOpacityEffect(m_copy);
    opacity->setOpacity(0.85);
    m_copy->setGraphicsEffect(opacity);
    m_copy->setModel(copy);
    const QRectF cell = m_cells.value(index);
    m_copy->resize((cell.size() * kDragScale).toSize());
    m_copy->show();
    placeTiles();
    // m_grab is relative to the tile, so the cell's origin is added. With a cell at (100, 50) and
    // a grab at (30, 20), the pointer is at (130, 70) and the copy moves to (106, 54), as 0.8 of
    // the grab is (24, 16).
    moveDrag(m_grab + cell.topLeft().toPoint());
}

void VoiceGridLayout::moveDrag(QPoint at)
{
    if (!m_dragging || !m_copy)
        return;
    // Held at the point where the cell was grabbed, scaled with the copy.
    m_copy->move(at - (QPointF(m_grab) * kDragScale).toPoint());
    const std::optional<int> over = cellAt(at);
    // The dragged tile's own cell does not count as a target, so no frame shows there.
    const std::optional<int> hover = over && *over != *m_dragging ? over : std::nullopt;
    // All tiles are laid out again only when the target changes, not at every mouse move.
    if (hover != m_hover) {
        m_hover = hover;
        placeTiles();
    }
}

void VoiceGridLayout::endDrag(std::optional<int> dropOn)
{
    // Kept aside because the state is cleared before anything is reported: the owner may answer
    // reordered() with setModel() straight away, which must find no drag in progress.
    const std::optional<int> from = m_dragging;
    m_dragging.reset();
    m_hover.reset();
    m_pressed.reset();
    delete m_copy.data();
    placeTiles();
    if (!from || !dropOn)
        return;
    // An empty result from movedTileKeys() means there is no new order, and nothing is reported.
    if (const auto keys = movedTileKeys(tileKeys(m_model.tiles), *from, *dropOn); keys && m_actions.reordered)
        m_actions.reordered(*keys);
}

// Events of a running drag are consumed, so the tile does not also take the release as a tap.
// Without a drag they pass on to the tile, and a short press still works as a click.
bool VoiceGridLayout::eventFilter(QObject *watched, QEvent *event)
{
    const int index = indexOf(watched);
    if (index < 0)
        return QWidget::eventFilter(watched, event);
    auto *tile = static_cast<QWidget *>(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            m_pressed = index;
            // Kept in the tile's coordinates; it serves to measure the movement during the hold
            // and to place the copy.
            m_grab = mouse->position().toPoint();
            m_hold.start();
        }
        break;
    }
    // Before a drag, a Manhattan distance above 8 from the press cancels the hold: 5 across and 4
    // down does, 4 and 4 does not.
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint at = tile->mapTo(this, mouse->position().toPoint());
        if (m_dragging) {
            moveDrag(at);
            return true;
        }
        // Moving away before the hold is over is not a long press.
        if (m_hold.isActive() && (mouse->position().toPoint() - m_grab).manhattanLength() > 8)
            m_hold.stop();
        break;
    }
    case QEvent::MouseButtonRelease: {
        m_hold.stop();
        if (!m_dragging) {
            m_pressed.reset();
            break;
        }
        auto *mouse = static_cast<QMouseEvent *>(event);
        endDrag(cellAt(tile->mapTo(this, mouse->position().toPoint())));
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void VoiceGridLayout::paintEvent(QPaintEvent *)
{
    if (!m_hover)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_pool.deps().theme.current().extension.accent, kFrame));
    p.setBrush(Qt::NoBrush);
    // Children paint over their parent, so the frame is visible only because placeTiles() shrinks
    // the target tile by kFrame; pulled in by 1, the pen fills that band.
    p.drawRoundedRect(m_cells.value(*m_hover).adjusted(1, 1, -1, -1), 9, 9);
}

void VoiceGridLayout::resizeEvent(QResizeEvent *)
{
    // Also renews m_cells, on which hit testing and the frame depend.
    placeTiles();
}

} // namespace quenli::ui::voice
