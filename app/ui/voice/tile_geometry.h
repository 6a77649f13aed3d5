#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>

namespace quenli::ui::voice {

/// The grid of a room's tiles in an area: the column count whose 16:9 cells
/// are largest (on a tie the fewer columns), within margins of 16 across and
/// 96 down, 8 between cells and 8 inside the grid's box, which is centred.
struct VoiceGrid {
    int columns = 0;
    int rows = 0;
    QSizeF cell;
    QRectF box;
    /// Row by row, in tile order.
    QList<QRectF> cells;
    bool operator==(const VoiceGrid &) const = default;
};
VoiceGrid computeVoiceGrid(QSizeF area, int tileCount);

/// Where the tiles go in `area`: a single tile alone at 16:9; several as a
/// wrapping row of 170.67 × 96 thumbnails (the others, in order) above the
/// focused one at 16:9; all within W − 16 by H − 96 and centred.
struct FocusGeometry {
    QRectF focused;
    QList<QRectF> thumbnails;
    bool operator==(const FocusGeometry &) const = default;
};
FocusGeometry focusGeometry(QSizeF area, int tileCount);

} // namespace quenli::ui::voice
