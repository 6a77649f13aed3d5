#include "ui/messages/painted_text.h"

#include "ui/kit/emoji_text.h"
#include "ui/messages/glyph_sprites.h"

#include <QPainter>
#include <QRawFont>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>
#include <limits>

namespace quenli::ui::messages {

namespace {

/// The line's height as the layout fills backgrounds with it. QTextLine::height()
/// rounds it up, which for a font with fractional metrics (Noto Sans at 15 px:
/// 20.4) gave every code and mention background one pixel row more than Qt's.
double exactHeight(const QTextLine &line)
{
    return line.ascent() + line.descent() + (line.leadingIncluded() ? std::max(0.0, line.leading()) : 0.0);
}

} // namespace

void PaintedText::append(QGlyphRun glyphs, QPointF origin, const QTextCharFormat &format, const QColor &color)
{
    QList<QPointF> positions = glyphs.positions();
    if (positions.isEmpty())
        return;
    // Decorations are drawn from the point a run is drawn at, so each run is
    // kept relative to its first glyph on the baseline.
    const QPointF start = positions.first();
    for (QPointF &position : positions)
        position -= start;
    glyphs.setPositions(positions);
    // Decorations are drawn here, not by QPainter::drawGlyphRun, which
    // offsets them twice under a translated painter and strokes each one
    // through its general path. The runs' own flags are not reliably their
    // fragment's, so the format says which a run has.
    glyphs.setUnderline(false);
    glyphs.setOverline(false);
    glyphs.setStrikeOut(false);
    decorate(glyphs, origin + start, format, color);
    m_runs.append({ std::move(glyphs), origin + start, color });
}

void PaintedText::decorate(const QGlyphRun &glyphs, QPointF start, const QTextCharFormat &format, const QColor &color)
{
    const bool underline = format.fontUnderline();
    if (!underline && !format.fontStrikeOut() && !format.fontOverline())
        return;
    const QRawFont font = glyphs.rawFont();
    const QList<quint32> indexes = glyphs.glyphIndexes();
    const QList<QPointF> positions = glyphs.positions();
    const QList<QPointF> advances = font.advancesForGlyphIndexes(indexes);
    // From the leftmost glyph to the far end of the rightmost, as for text either way round.
    double left = 0;
    double right = 0;
    for (qsizetype i = 0; i < positions.size() && i < advances.size(); ++i) {
        left = std::min(left, positions.at(i).x());
        right = std::max(right, positions.at(i).x() + advances.at(i).x());
    }
    const int thickness = std::max(1, qRound(font.lineThickness()));
    const auto add = [&](int top) {
        m_decorations.append({ start + QPointF(left, 0), right - left, top, thickness, color });
    };
    if (underline) {
        // Clear of the glyphs above it, and within the descent where the font allows.
        int top = int(std::ceil(font.underlinePosition()));
        if (font.underlinePosition() <= font.descent())
            top = std::min(top, int(std::floor(font.descent())) - thickness);
        add(std::max(0, top));
    }
    if (format.fontStrikeOut())
        add(qRound(-font.ascent() / 3 - thickness / 2.0));
    if (format.fontOverline())
        add(qRound(-font.ascent() - thickness / 2.0));
}

PaintedText::PaintedText(const QTextDocument &document)
{
    // Asked first: a document is laid out when its size is asked.
    const QSizeF laidOut = document.size();
    double width = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        // Glyph positions are relative to the block's layout, placed at its position.
        const QPointF origin = layout->position();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            width = std::max(width, line.naturalTextWidth());
            ++m_lines;
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                const int from = std::max(fragment.position() - block.position(), line.textStart());
                const int to = std::min(
                    fragment.position() - block.position() + fragment.length(), line.textStart() + line.textLength());
                if (from >= to)
                    continue;
                const QTextCharFormat format = fragment.charFormat();
                if (format.background().style() != Qt::NoBrush) {
                    const double x1 = line.cursorToX(from);
                    const double x2 = line.cursorToX(to);
                    m_fills.append({ QRectF(origin.x() + std::min(x1, x2), origin.y() + line.y(), std::abs(x2 - x1),
                                         exactHeight(line)),
                        format.background().color() });
                }
                const QColor color
                    = format.foreground().style() != Qt::NoBrush ? format.foreground().color() : QColor();
                for (QGlyphRun &glyphs : line.glyphRuns(from, to - from))
                    append(std::move(glyphs), origin, format, color);
            }
        }
    }
    m_size = { width, laidOut.height() };
}

PaintedText::PaintedText(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    // A reaction's or a name's emoji in the colour font, each sequence whole.
    layout.setFormats(kit::emojiFormats(text, font));
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(std::numeric_limits<int>::max() / 256.0);
    layout.endLayout();
    if (!line.isValid())
        return;
    QTextCharFormat format;
    format.setFont(font);
    for (QGlyphRun &glyphs : line.glyphRuns())
        append(std::move(glyphs), QPointF(), format, QColor());
    m_lines = 1;
    m_size = { line.naturalTextWidth(), line.height() };
}

void PaintedText::paint(QPainter &p, QPointF at, GlyphSprites &glyphs) const
{
    for (const Fill &fill : m_fills)
        p.fillRect(fill.rect.translated(at).toAlignedRect(), fill.color); // whole pixels, as a text layout fills
    const QPen pen = p.pen();
    for (const Run &run : m_runs)
        glyphs.draw(p, at + run.at, run.glyphs, run.color.isValid() ? run.color : pen.color());
    for (const Decoration &line : m_decorations) {
        // On the row the glyphs' rounded baseline gives, whole pixels across.
        const QPointF from = at + line.start;
        const int left = int(std::floor(from.x()));
        const int right = int(std::floor(from.x() + line.width));
        const int baseline = int(std::floor(from.y() + 0.5));
        p.fillRect(QRect(left, baseline + line.top, right - left, line.thickness),
            line.color.isValid() ? line.color : pen.color());
    }
    if (p.pen() != pen)
        p.setPen(pen);
}

void PaintedText::paint(QPainter &p, const QRectF &box, Qt::Alignment alignment, GlyphSprites &glyphs) const
{
    double x = box.left();
    if (alignment & Qt::AlignHCenter)
        x += (box.width() - m_size.width()) / 2;
    else if (alignment & Qt::AlignRight)
        x = box.right() - m_size.width();
    double y = box.top();
    if (alignment & Qt::AlignVCenter)
        y += (box.height() - m_size.height()) / 2;
    else if (alignment & Qt::AlignBottom)
        y = box.bottom() - m_size.height();
    paint(p, QPointF(x, y), glyphs);
}

} // namespace quenli::ui::messages
