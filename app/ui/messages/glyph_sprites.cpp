#include "ui/messages/glyph_sprites.h"

#include <QGlyphRun>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QVarLengthArray>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>

namespace quenli::ui::messages {

namespace {

// Qt places glyphs from positions in 1/64 pixel, truncated (QFixed).
constexpr int kFixed = 64;
// Sprite rows are padded with clear pixels to whole vector groups.
constexpr int kGroup = 8;

int paddedWidth(int width)
{
    return (width + kGroup - 1) / kGroup * kGroup;
}

// Past these, the kept masks or sprites are dropped and made again as needed.
constexpr qsizetype kMaskBudget = 2 * 1024 * 1024;
constexpr qsizetype kSpriteBudget = 2 * 1024 * 1024;
// Around a glyph's outline in the images Qt draws it into.
constexpr int kCellMargin = 3;

// Qt's raster engine scales each channel of a pixel this way (BYTE_MUL), in
// its scalar and its vector blends alike.
quint32 byteMul(quint32 x, quint32 a)
{
    quint64 t = ((quint64(x) | (quint64(x) << 24)) & 0x00ff00ff00ff00ffULL) * a;
    t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
    t &= 0x00ff00ff00ff00ffULL;
    return quint32(t) | quint32(t >> 24);
}

// Qt's glyph blend, pixel for pixel: a sprite's pixel (the pen at the
// coverage) over what it leaves of the destination. A clear pixel leaves it
// as it is, an opaque one replaces it, in the same sums; vector lanes do the
// scalar's sums, channel by channel. Blends `rows` rows of `count` pixels.
void blendRows(quint32 *to, qsizetype toStride, const quint32 *from, qsizetype fromStride, int rows, int count)
{
    for (int row = 0; row < rows; ++row, to += toStride, from += fromStride) {
        for (int x = 0; x < count; ++x) {
            const quint32 source = from[x];
            if (source != 0)
                to[x] = source + byteMul(to[x], 255 - qAlpha(source));
        }
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// Eight pixels at a time, where the processor has AVX2; `count` a multiple of eight.
__attribute__((target("avx2"))) void blendRowsAvx2(
    quint32 *to, qsizetype toStride, const quint32 *from, qsizetype fromStride, int rows, int count)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = _mm256_set1_epi32(255);
    const __m256i half = _mm256_set1_epi16(0x80);
    for (int row = 0; row < rows; ++row, to += toStride, from += fromStride) {
        for (int x = 0; x < count; x += 8) {
            const __m256i source = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from + x));
            if (_mm256_testz_si256(source, source))
                continue;
            auto *at = reinterpret_cast<__m256i *>(to + x);
            const __m256i under = _mm256_loadu_si256(at);
            const __m256i left = _mm256_sub_epi32(full, _mm256_srli_epi32(source, 24));
            const __m256i pairs = _mm256_or_si256(left, _mm256_slli_epi32(left, 16));
            // Unpacking and packing both keep to each 128-bit half, so the pixels come back in order.
            __m256i low = _mm256_mullo_epi16(_mm256_unpacklo_epi8(under, zero), _mm256_unpacklo_epi32(pairs, pairs));
            __m256i high = _mm256_mullo_epi16(_mm256_unpackhi_epi8(under, zero), _mm256_unpackhi_epi32(pairs, pairs));
            low = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(low, _mm256_srli_epi16(low, 8)), half), 8);
            high = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(high, _mm256_srli_epi16(high, 8)), half), 8);
            _mm256_storeu_si256(at, _mm256_add_epi8(source, _mm256_packus_epi16(low, high)));
        }
    }
}

// Asked on the first blend, not while the module loads.
bool hasAvx2()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}
#endif

// What Qt blends a glyph pixel of `coverage` to, over an opaque `under`:
// the pen scaled by the coverage, over what it leaves of the destination.
quint32 blended(quint32 pen, int coverage, quint32 under)
{
    const quint32 source = byteMul(pen, quint32(coverage));
    return source + byteMul(under, 255 - qAlpha(source));
}

// The subpixel position Qt draws a glyph at when its x falls `fraction`
// (in 1/64) past a whole pixel, of `positions` per pixel (QFontEngine::subPixelPositionFor).
int positionOf(int positions, int fraction)
{
    return positions <= 1 ? 0 : ((fraction + 1) * positions) >> 6;
}

// A fraction Qt draws at `position`.
int fractionOf(int positions, int position)
{
    return position == 0 ? 0 : (kFixed * position + positions - 1) / positions - 1;
}

quint32 maskKey(quint32 glyph, int position)
{
    return (glyph << 6) | quint32(position);
}

quint64 spriteKey(quint32 glyph, int position, quint32 colour)
{
    return (quint64(colour) << 32) | maskKey(glyph, position);
}

// The image `p` paints into, when glyphs can go straight into it as Qt's
// glyph blend would put them: a 32-bit premultiplied or opaque image of the
// raster engine, whole-pixel translation only, no clip of the painter's own
// (the system's is followed), plain blending, antialiased text.
QImage *targetOf(QPainter &p, const QTransform &device)
{
    QPaintEngine *engine = p.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || p.hasClipping() || p.opacity() != 1.0
        || p.compositionMode() != QPainter::CompositionMode_SourceOver || !p.testRenderHint(QPainter::TextAntialiasing)
        || p.testRenderHint(QPainter::VerticalSubpixelPositioning) || device.type() > QTransform::TxTranslate
        || device.dx() != std::floor(device.dx()) || device.dy() != std::floor(device.dy()))
        return nullptr;
    // The engine's device: the image itself, a pixmap's image, a widget's backing store.
    QPaintDevice *target = engine->paintDevice();
    if (!target || target->devType() != QInternal::Image)
        return nullptr;
    auto *image = static_cast<QImage *>(target);
    const QImage::Format format = image->format();
    // Shared, it would be copied on writing, away from what the engine paints on.
    if ((format != QImage::Format_ARGB32_Premultiplied && format != QImage::Format_RGB32) || !image->isDetached())
        return nullptr;
    return image;
}

void drawThroughQt(QPainter &p, QPointF at, const QGlyphRun &glyphs, const QColor &color)
{
    if (p.pen().color() != color)
        p.setPen(color);
    p.drawGlyphRun(at, glyphs);
}

/// Glyphs drawn by Qt side by side, each in a cell of its own.
struct DrawnGlyphs {
    QImage image;
    int cellWidth = 0;
    /// Where each glyph's whole pixel and baseline fall in its cell.
    QPoint origin;

    DrawnGlyphs(const QRawFont &font, const QList<quint32> &glyphs, const QList<int> &fractions, quint32 background,
        const QColor &pen)
    {
        QRectF bounds;
        for (const quint32 glyph : glyphs)
            bounds |= font.boundingRect(glyph);
        cellWidth = int(std::ceil(bounds.width())) + 2 * kCellMargin + 1;
        origin = QPoint(kCellMargin - int(std::floor(bounds.left())), kCellMargin - int(std::floor(bounds.top())));
        const int height = int(std::ceil(bounds.height())) + 2 * kCellMargin + 1;
        image = QImage(cellWidth * int(glyphs.size()), height, QImage::Format_ARGB32_Premultiplied);
        image.fill(background);
        QList<QPointF> positions;
        positions.reserve(glyphs.size());
        for (qsizetype i = 0; i < glyphs.size(); ++i)
            positions.append(
                QPointF(double(cellWidth * i + origin.x()) + fractions.at(i) / double(kFixed), origin.y()));
        QGlyphRun run;
        run.setRawFont(font);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        QPainter p(&image);
        p.setPen(pen);
        p.drawGlyphRun(QPointF(), run);
    }

    QRect cell(qsizetype i) const { return { int(i) * cellWidth, 0, cellWidth, image.height() }; }
};

} // namespace

GlyphSprites::GlyphSprites() = default;
GlyphSprites::~GlyphSprites() = default;

std::shared_ptr<GlyphSprites> GlyphSprites::shared()
{
    // Held by the lists, not for the whole process: its fonts must go before the application's.
    static std::weak_ptr<GlyphSprites> current;
    std::shared_ptr<GlyphSprites> held = current.lock();
    if (!held) {
        held = std::make_shared<GlyphSprites>();
        current = held;
    }
    return held;
}

std::vector<GlyphSprites::Mask> GlyphSprites::masksOf(
    const QRawFont &font, const QList<quint32> &glyphs, const QList<int> &fractions)
{
    // White over clear: each pixel is the coverage itself.
    const DrawnGlyphs drawn(font, glyphs, fractions, 0, Qt::white);
    std::vector<Mask> masks(glyphs.size());
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        const QRect cell = drawn.cell(i);
        int left = cell.right() + 1;
        int right = cell.left() - 1;
        int top = cell.bottom() + 1;
        int bottom = cell.top() - 1;
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
            const auto *line = reinterpret_cast<const quint32 *>(drawn.image.constScanLine(y));
            for (int x = cell.left(); x <= cell.right(); ++x) {
                if (line[x] == 0)
                    continue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        if (right < left)
            continue;
        const QRect ink = QRect(QPoint(left, top), QPoint(right, bottom));
        Mask &mask = masks[std::size_t(i)];
        mask.rect = ink.translated(-cell.topLeft() - drawn.origin);
        mask.coverage.reserve(std::size_t(ink.width()) * std::size_t(ink.height()));
        for (int y = ink.top(); y <= ink.bottom(); ++y) {
            const auto *line = reinterpret_cast<const quint32 *>(drawn.image.constScanLine(y));
            for (int x = ink.left(); x <= ink.right(); ++x)
                mask.coverage.push_back(uchar(qAlpha(line[x])));
        }
    }
    return masks;
}

GlyphSprites::Font &GlyphSprites::fontFor(const QRawFont &rawFont)
{
    if (const auto held = m_fonts.constFind(rawFont); held != m_fonts.constEnd())
        return **held;
    auto font = std::make_shared<Font>();
    m_fonts.insert(rawFont, font);
    const QList<quint32> reference = rawFont.glyphIndexesForString(QStringLiteral("o"));
    if (reference.size() != 1 || reference.first() == 0)
        return *font;
    // Qt draws a glyph at a few subpixel positions, chosen from the fraction
    // of a pixel its x falls past by positionOf(). Which count this font has
    // shows in a reference glyph drawn at both ends of every position: the
    // same within one, different from the next.
    const auto same = [](const Mask &a, const Mask &b) { return a.rect == b.rect && a.coverage == b.coverage; };
    std::vector<Mask> ends;
    int positions = 0;
    for (const int count : { 4, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 16, 32 }) {
        QList<int> fractions;
        for (int position = 0; position <= count; ++position) {
            const int first = fractionOf(count, position);
            const int last = position == count ? kFixed - 1 : fractionOf(count, position + 1) - 1;
            fractions << first << last;
        }
        ends = masksOf(rawFont, QList<quint32>(fractions.size(), reference.first()), fractions);
        if (ends.front().coverage.empty())
            return *font;
        bool follows = true;
        for (std::size_t i = 0; i + 1 < ends.size() && follows; ++i)
            follows = same(ends[i], ends[i + 1]) == (i % 2 == 0 || count == 1);
        if (follows) {
            positions = count;
            break;
        }
    }
    if (positions == 0)
        return *font;
    // Qt blends some fonts gamma-corrected, which these sums are not: the
    // glyph over an opaque colour must come out as they make it.
    const quint32 under = 0xff5a6470;
    const QColor pen(0x1e, 0x2b, 0x38);
    const DrawnGlyphs drawn(rawFont, reference, { 0 }, under, pen);
    const Mask &mask = ends.front();
    const quint32 colour = qPremultiply(pen.rgba64()).toArgb32();
    for (int y = 0; y < drawn.image.height(); ++y) {
        const auto *line = reinterpret_cast<const quint32 *>(drawn.image.constScanLine(y));
        for (int x = 0; x < drawn.cellWidth; ++x) {
            const QPoint at = QPoint(x, y) - drawn.origin;
            const int coverage = mask.rect.contains(at)
                ? mask.coverage[std::size_t((at.y() - mask.rect.top()) * mask.rect.width() + at.x() - mask.rect.left())]
                : 0;
            if (line[x] != (coverage == 0 ? under : blended(colour, coverage, under)))
                return *font;
        }
    }
    font->positions = positions;
    for (int position = 0; position <= positions; ++position) {
        Mask &kept = ends[2 * std::size_t(position)];
        m_maskBytes += qsizetype(sizeof(Mask) + kept.coverage.size());
        font->masks.insert(maskKey(reference.first(), position), std::move(kept));
    }
    return *font;
}

void GlyphSprites::addMasks(
    const QRawFont &rawFont, Font &font, const QList<quint32> &glyphs, const QList<int> &positions)
{
    QList<int> fractions;
    fractions.reserve(positions.size());
    for (const int position : positions)
        fractions.append(fractionOf(font.positions, position));
    std::vector<Mask> masks = masksOf(rawFont, glyphs, fractions);
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        Mask &mask = masks[std::size_t(i)];
        m_maskBytes += qsizetype(sizeof(Mask) + mask.coverage.size());
        font.masks.insert(maskKey(glyphs.at(i), positions.at(i)), std::move(mask));
    }
}

const GlyphSprites::Sprite &GlyphSprites::spriteFor(Font &font, quint32 glyph, int position, quint32 colour)
{
    const quint64 key = spriteKey(glyph, position, colour);
    if (const auto held = font.sprites.find(key); held != font.sprites.end())
        return held->second;
    const Mask &mask = font.masks[maskKey(glyph, position)];
    Sprite sprite;
    sprite.rect = mask.rect;
    const int width = std::max(0, mask.rect.width());
    const int height = std::max(0, mask.rect.height());
    const int stride = paddedWidth(width);
    sprite.pixels.assign(std::size_t(stride) * std::size_t(height), 0);
    for (std::size_t y = 0; y < std::size_t(height); ++y) {
        for (std::size_t x = 0; x < std::size_t(width); ++x)
            sprite.pixels[y * std::size_t(stride) + x] = byteMul(colour, mask.coverage[y * std::size_t(width) + x]);
    }
    m_spriteBytes += qsizetype(sizeof(Sprite) + sprite.pixels.size() * sizeof(quint32));
    return font.sprites.emplace(key, std::move(sprite)).first->second;
}

struct GlyphSprites::Target {
    quint32 *bits = nullptr;
    qsizetype stride = 0;
    /// Within the image, as left, top, right and bottom edges (exclusive).
    QVarLengthArray<std::array<int, 4>, 8> visible;

    /// Where Qt's glyph blend reaches: the system clip (a widget's update), if any, within the image.
    Target(QImage &image, const QRegion &system)
        // Once a run: asking a QImage for its bits checks whether it is shared.
        : bits(reinterpret_cast<quint32 *>(image.bits()))
        , stride(image.bytesPerLine() / qsizetype(sizeof(quint32)))
    {
        const QRect bounds = image.rect();
        if (system.isEmpty()) {
            visible.append({ 0, 0, bounds.width(), bounds.height() });
            return;
        }
        for (const QRect &rect : system) {
            const QRect part = rect & bounds;
            if (!part.isEmpty())
                visible.append({ part.left(), part.top(), part.right() + 1, part.bottom() + 1 });
        }
    }
};

void GlyphSprites::blend(const Target &target, const Sprite &sprite, QPoint pixel)
{
    const int width = paddedWidth(sprite.rect.width());
    const int left = sprite.rect.left() + pixel.x();
    const int top = sprite.rect.top() + pixel.y();
    const int right = left + sprite.rect.width();
    const int bottom = top + sprite.rect.height();
    for (const auto &[visibleLeft, visibleTop, visibleRight, visibleBottom] : target.visible) {
        const int partLeft = std::max(left, visibleLeft);
        const int partTop = std::max(top, visibleTop);
        const int partRight = std::min(right, visibleRight);
        const int partBottom = std::min(bottom, visibleBottom);
        if (partLeft >= partRight || partTop >= partBottom)
            continue;
        const int skipped = partLeft - left;
        quint32 *to = target.bits + partTop * target.stride + partLeft;
        const quint32 *from
            = sprite.pixels.data() + std::size_t(partTop - top) * std::size_t(width) + std::size_t(skipped);
#if defined(__x86_64__) && defined(__GNUC__)
        // The padding's clear pixels leave the destination as it is, so they
        // go along in whole groups wherever they stay inside what is visible.
        if (const int padded = paddedWidth(partRight - partLeft);
            hasAvx2() && skipped + padded <= width && partLeft + padded <= visibleRight) {
            blendRowsAvx2(to, target.stride, from, width, partBottom - partTop, padded);
            continue;
        }
#endif
        blendRows(to, target.stride, from, width, partBottom - partTop, partRight - partLeft);
    }
}

void GlyphSprites::draw(QPainter &p, QPointF at, const QGlyphRun &glyphs, const QColor &color)
{
    const QTransform &device = p.deviceTransform();
    const QRawFont rawFont = glyphs.rawFont();
    // Decorations are Qt's to draw, after the glyphs they go with.
    QImage *image = !glyphs.underline() && !glyphs.overline() && !glyphs.strikeOut() && rawFont.isValid()
        ? targetOf(p, device)
        : nullptr;
    Font *font = image ? &fontFor(rawFont) : nullptr;
    if (!font || font->positions == 0) {
        drawThroughQt(p, at, glyphs, color);
        return;
    }
    if (m_maskBytes > kMaskBudget) {
        for (const auto &held : std::as_const(m_fonts))
            held->masks.clear();
        m_maskBytes = 0;
    }
    if (m_spriteBytes > kSpriteBudget) {
        for (const auto &held : std::as_const(m_fonts))
            held->sprites.clear();
        m_spriteBytes = 0;
    }

    const QList<quint32> indexes = glyphs.glyphIndexes();
    const QList<QPointF> positions = glyphs.positions();
    const qsizetype count = std::min(indexes.size(), positions.size());
    const quint32 colour = qPremultiply(color.rgba64()).toArgb32();
    struct Placed {
        /// Where Qt puts the glyph: its position on the device in 1/64 pixel.
        QPoint fixed;
        int position = 0;
        quint32 index = 0;
        const Sprite *sprite = nullptr;
    };
    QVarLengthArray<Placed, 128> placed(count);
    QList<quint32> missingGlyphs;
    QList<int> missingPositions;
    for (qsizetype i = 0; i < count; ++i) {
        // As Qt maps them: the run's origin plus the glyph's, then the device offset.
        const QPointF onDevice = at + positions.at(i) + QPointF(device.dx(), device.dy());
        Placed &glyph = placed[i];
        glyph.fixed = QPoint(int(onDevice.x() * kFixed), int(onDevice.y() * kFixed));
        glyph.position = positionOf(font->positions, glyph.fixed.x() & (kFixed - 1));
        const quint32 index = glyph.index = indexes.at(i);
        if (const auto held = font->sprites.find(spriteKey(index, glyph.position, colour));
            held != font->sprites.end()) {
            glyph.sprite = &held->second;
            continue;
        }
        if (font->masks.contains(maskKey(index, glyph.position)))
            continue;
        bool listed = false;
        for (qsizetype j = 0; j < missingGlyphs.size() && !listed; ++j)
            listed = missingGlyphs.at(j) == index && missingPositions.at(j) == glyph.position;
        if (!listed) {
            missingGlyphs.append(index);
            missingPositions.append(glyph.position);
        }
    }
    if (!missingGlyphs.isEmpty())
        addMasks(rawFont, *font, missingGlyphs, missingPositions);
    for (Placed &glyph : placed) {
        if (!glyph.sprite)
            glyph.sprite = &spriteFor(*font, glyph.index, glyph.position, colour);
    }

    const Target target(*image, p.paintEngine()->systemClip());
    for (const Placed &glyph : placed) {
        if (glyph.sprite->rect.isEmpty())
            continue;
        // The whole pixel the glyph's x falls in, and its baseline rounded.
        blend(target, *glyph.sprite, QPoint(glyph.fixed.x() >> 6, (glyph.fixed.y() + kFixed / 2) >> 6));
    }
}

} // namespace quenli::ui::messages
