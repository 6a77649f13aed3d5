#pragma once

#include <QColor>
#include <QHash>
#include <QPoint>
#include <QPointF>
#include <QRawFont>
#include <QRect>

#include <memory>
#include <unordered_map>
#include <vector>

class QGlyphRun;
class QImage;
class QPainter;
class QRegion;

namespace quenli::ui::messages {

/// Draws glyph runs with the pixels Qt's raster engine gives them, at a
/// fraction of its cost. Qt looks up every glyph's coverage and blends it
/// into the destination pixel by pixel in a general loop; here each glyph's
/// coverage, as Qt draws it at each of the font's subpixel positions, is taken
/// once from Qt's own drawing and kept coloured, and the kept pixels go
/// straight into the image being painted with Qt's own sums, so the result is
/// the same to the bit. Where it could differ (a transform, a clip of the
/// painter's own, another destination format, a font Qt blends
/// gamma-corrected, decorations), the run goes to `QPainter::drawGlyphRun`.
class GlyphSprites {
public:
    GlyphSprites();
    ~GlyphSprites();
    GlyphSprites(const GlyphSprites &) = delete;
    GlyphSprites &operator=(const GlyphSprites &) = delete;

    /// The one every list draws with while any holds it, so that glyphs
    /// learnt in one conversation view serve the others. GUI thread only.
    static std::shared_ptr<GlyphSprites> shared();

    /// Draws `glyphs` with its origin at `at` as `QPainter::drawGlyphRun`
    /// does with a solid pen of `color`.
    void draw(QPainter &p, QPointF at, const QGlyphRun &glyphs, const QColor &color);

private:
    /// A glyph's coverage at one subpixel position, placed relative to the
    /// whole pixel its position falls in (x) and its rounded baseline (y).
    struct Mask {
        QRect rect;
        std::vector<uchar> coverage;
    };
    /// A mask in one colour: the premultiplied pixels Qt's blend would add.
    struct Sprite {
        QRect rect;
        std::vector<quint32> pixels;
    };
    struct Font {
        /// How many subpixel positions Qt draws this font's glyphs at; 0
        /// when they go through Qt (blended gamma-corrected, or positions
        /// that follow no rule this knows).
        int positions = 0;
        /// By glyph and position.
        QHash<quint32, Mask> masks;
        /// By colour, glyph and position; a node map, so that a run holds
        /// on to the sprites it found while it makes the ones it lacks.
        std::unordered_map<quint64, Sprite> sprites;
    };
    /// The pixels a run is blended into, and the parts of them it may reach.
    struct Target;

    /// The masks of `glyphs`, each drawn by Qt `fractions` (1/64 pixel) past a whole pixel.
    static std::vector<Mask> masksOf(const QRawFont &font, const QList<quint32> &glyphs, const QList<int> &fractions);
    Font &fontFor(const QRawFont &font);
    void addMasks(const QRawFont &rawFont, Font &font, const QList<quint32> &glyphs, const QList<int> &positions);
    const Sprite &spriteFor(Font &font, quint32 glyph, int position, quint32 colour);
    static void blend(const Target &target, const Sprite &sprite, QPoint pixel);

    QHash<QRawFont, std::shared_ptr<Font>> m_fonts;
    qsizetype m_maskBytes = 0;
    qsizetype m_spriteBytes = 0;
};

} // namespace quenli::ui::messages
