/*
 * Computes where a call's tiles go, as plain geometry with no widgets and no kept state. One
 * layout tries each column count for equal 16:9 cells, then works out the winner's cells, centred
 * box and positions. The other puts fixed-size thumbnails in a strip above one large picture,
 * which gets the height left over. Both return a default result for a count of zero or less, and
 * clamp the sizes they fit at zero when the area is smaller than its margins.
 */
#include "ui/voice/tile_geometry.h"

#include <algorithm>
#include <cmath>

namespace quenli::ui::voice {

namespace {
constexpr double kAspect = 16.0 / 9.0;
constexpr double kMarginX = 16;
constexpr double kMarginY = 96;
constexpr double kSpacing = 8;
constexpr double kThumbWidth = 170.66666666666666;
constexpr double kThumbHeight = 96;
constexpr double kGap = 6;

int rowsFor(int count, int columns)
{
    return (count + columns - 1) / columns;
}
} // namespace

VoiceGrid computeVoiceGrid(QSizeF area, int tileCount)
{
    VoiceGrid grid;
    if (tileCount <= 0)
        return grid;
    const double width = area.width();
    const double height = area.height();
    int best = 1;
    double bestArea = 0;
    // For 1000 by 700 and 4 tiles, 1 column gives cells 145 high, 2 columns give 488 by 274.5 and
    // 3 give about 322.7 by 181.5, so 2 wins.
    for (int c = 1; c <= tileCount; ++c) {
        const int r = rowsFor(tileCount, c);
        double w = (width - kMarginX - (c - 1) * kSpacing) / c;
        double h = (height - kMarginY - (r - 1) * kSpacing) / r;
        if (w / kAspect > h)
            w = h * kAspect;
        else
            h = w / kAspect;
        const double cellArea = w * h;
        // Two negative sides would multiply to a positive area, so both signs are tested. If no
        // column count fits, best stays 1.
        if (w > 0 && h > 0 && cellArea > bestArea) {
            bestArea = cellArea;
            best = c;
        }
    }
    const int c = best;
    const int r = rowsFor(tileCount, c);
    double w = (width - kMarginX - (c - 1) * kSpacing) / c;
    double h = w / kAspect;
    const double fitHeight = (height - kMarginY - (r - 1) * kSpacing) / r;
    if (fitHeight < h) {
        h = fitHeight;
        w = h * kAspect;
    }
    // An area smaller than its margins leaves no room for any cell.
    w = std::max(0.0, w);
    h = std::max(0.0, h);
    grid.columns = c;
    grid.rows = r;
    grid.cell = QSizeF(w, h);
    // The box adds kSpacing on both sides, which together equal kMarginX: a grid limited by width
    // gets a box exactly as wide as the area.
    const QSizeF box(c * w + (c - 1) * kSpacing + 2 * kSpacing, r * h + (r - 1) * kSpacing + 2 * kSpacing);
    grid.box = QRectF(QPointF((width - box.width()) / 2, (height - box.height()) / 2), box);
    for (int i = 0; i < tileCount; ++i) {
        const int row = i / c;
        const int column = i % c;
        grid.cells.append(QRectF(grid.box.left() + kSpacing + column * (w + kSpacing),
            grid.box.top() + kSpacing + row * (h + kSpacing), w, h));
    }
    return grid;
}

FocusGeometry focusGeometry(QSizeF area, int tileCount)
{
    FocusGeometry geometry;
    if (tileCount <= 0)
        return geometry;
    const double maxWidth = std::max(0.0, area.width() - 16);
    const double maxHeight = std::max(0.0, area.height() - 96);
    const QPointF centre(area.width() / 2, area.height() / 2);
    const auto fit = [](double width, double height) {
        const double w = std::min(width, height * 16 / 9);
        return QSizeF(w, w * 9 / 16);
    };
    if (tileCount == 1) {
        const QSizeF size = fit(maxWidth, maxHeight);
        geometry.focused = QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size);
        return geometry;
    }
    const int thumbs = tileCount - 1;
    // A row of n thumbnails has n - 1 gaps, so one gap is added before dividing: a width of 1000
    // gives 990 / 176.67, hence 5. The minimum of 1 keeps the divisor below from being zero.
    const int perRow = std::max(1, int(std::floor((maxWidth + kGap) / (kThumbWidth + kGap))));
    const int rows = (thumbs + perRow - 1) / perRow;
    const double stripHeight = rows * kThumbHeight + (rows - 1) * kGap;
    const QSizeF big = fit(maxWidth, std::max(0.0, maxHeight - stripHeight - kGap));
    const double top = centre.y() - (stripHeight + kGap + big.height()) / 2;
    for (int row = 0; row < rows; ++row) {
        const int inRow = std::min(perRow, thumbs - row * perRow);
        const double rowWidth = inRow * kThumbWidth + (inRow - 1) * kGap;
        double x = centre.x() - rowWidth / 2;
        const double y = top + row * (kThumbHeight + kGap);
        for (int i = 0; i < inRow; ++i) {
            geometry.thumbnails.append(QRectF(x, y, kThumbWidth, kThumbHeight));
            x += kThumbWidth + kGap;
        }
    }
    geometry.focused = QRectF(QPointF(centre.x() - big.width() / 2, top + stripHeight + kGap), big);
    return geometry;
}

} // namespace quenli::ui::voice
