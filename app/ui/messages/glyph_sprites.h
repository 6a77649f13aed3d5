#pragma once

#include <QColor>
#include <QHash>
#include <QPoint>
#include <QPointF>
#include <QRawFont>
#include <QRect>

#include <memory>
#include <vector>

class QGlyphRun;
class QPainter;

namespace quenli::ui::messages {

/// Draws glyph runs with the pixels Qt's raster engine gives them, at a
/// fraction of its cost. Qt blends every glyph into the destination pixel by
/// pixel; here each glyph's coverage, as Qt draws it at each of the font's
/// subpixel positions, is taken once from Qt's own drawing and kept coloured,
/// and the glyphs of a line are laid side by side into one image that one
/// image blend puts down. The sums are Qt's, so the result is the same to the
/// bit. Where it could differ (a transform, another destination format, a
/// font Qt blends gamma-corrected, decorations, glyphs whose pixels meet), the
/// glyphs go down on their own or through `QPainter::drawGlyphRun`.
class GlyphSprites {
public:
    GlyphSprites();
    ~GlyphSprites();
    GlyphSprites(const GlyphSprites &) = delete;
    GlyphSprites &operator=(const GlyphSprites &) = delete;

    /// Draws `glyphs` with its origin at `at` as `QPainter::drawGlyphRun`
    /// does with a solid pen of `color`; it may wait for flush().
    void draw(QPainter &p, QPointF at, const QGlyphRun &glyphs, const QColor &color);
    /// Puts down what draw() holds back; due before anything else is painted with `p`.
    void flush(QPainter &p);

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
        /// Rows padded to whole groups of pixels.
        std::vector<quint32> pixels;
    };
    struct Font {
        /// How many subpixel positions Qt draws this font's glyphs at; 0
        /// when they go through Qt (blended gamma-corrected, or positions
        /// that follow no rule this knows).
        int positions = 0;
        /// By glyph and position.
        QHash<quint32, Mask> masks;
        /// By colour, glyph and position.
        QHash<quint64, Sprite> sprites;
    };

    /// The masks of `glyphs`, each drawn by Qt `fractions` (1/64 pixel) past a whole pixel.
    static std::vector<Mask> masksOf(const QRawFont &font, const QList<quint32> &glyphs, const QList<int> &fractions);
    Font &fontFor(const QRawFont &font);
    void addMasks(const QRawFont &rawFont, Font &font, const QList<quint32> &glyphs, const QList<int> &positions);
    const Sprite &spriteFor(Font &font, quint32 glyph, int position, quint32 colour);
    bool place(const Sprite &sprite, QPoint at);

    QHash<QRawFont, std::shared_ptr<Font>> m_fonts;
    qsizetype m_maskBytes = 0;
    qsizetype m_spriteBytes = 0;
    /// Glyphs waiting to go down; m_origin is the device pixel of its top
    /// left, m_used the part they cover (all else is clear).
    std::vector<quint32> m_canvas;
    /// Where the waiting glyphs lie in it, and the right edge of the rightmost.
    std::vector<QRect> m_placed;
    int m_right = 0;
    QPoint m_origin;
    QRect m_used;
    /// The painter's device offset when they were laid.
    QPointF m_offset;
};

} // namespace quenli::ui::messages
