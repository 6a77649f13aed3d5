#pragma once

#include <QColor>
#include <QGlyphRun>
#include <QList>
#include <QRectF>
#include <QString>

class QFont;
class QPainter;
class QTextCharFormat;
class QTextDocument;

namespace quenli::ui::messages {

class GlyphSprites;

/// Text shaped and placed once, kept as positioned glyphs with their colours
/// and backgrounds: a paint only draws the glyphs, without laying out or
/// shaping again, and it holds far less than a document or a text layout.
class PaintedText {
public:
    PaintedText() = default;
    /// What `document`, laid out at its text width, paints, relative to its top left.
    explicit PaintedText(const QTextDocument &document);
    /// `text` on one line in `font`, in the painter's pen.
    PaintedText(const QString &text, const QFont &font);

    /// Draws it with its top left at `at`, its glyphs through `glyphs`; runs
    /// without a colour of their own take the pen's.
    void paint(QPainter &p, QPointF at, GlyphSprites &glyphs) const;
    /// Draws it in `box` as `QPainter::drawText` would place one line there.
    void paint(QPainter &p, const QRectF &box, Qt::Alignment alignment, GlyphSprites &glyphs) const;

    bool isEmpty() const { return m_runs.isEmpty(); }
    int lineCount() const { return m_lines; }
    /// The widest line's natural width and the height of every line.
    QSizeF size() const { return m_size; }

private:
    struct Run {
        QGlyphRun glyphs;
        QPointF at;
        /// Invalid: the painter's pen.
        QColor color;
    };
    struct Fill {
        QRectF rect;
        QColor color;
    };
    /// An underline, strike or overline, in whole pixels from its run's
    /// rounded baseline so that it stays one crisp line wherever it is drawn.
    struct Decoration {
        /// The run's first glyph on its baseline.
        QPointF start;
        double width = 0;
        int top = 0;
        int thickness = 1;
        /// Invalid: the painter's pen.
        QColor color;
    };
    void append(QGlyphRun glyphs, QPointF origin, const QTextCharFormat &format, const QColor &color);
    void decorate(const QGlyphRun &glyphs, QPointF start, const QTextCharFormat &format, const QColor &color);

    QList<Run> m_runs;
    QList<Fill> m_fills;
    QList<Decoration> m_decorations;
    int m_lines = 0;
    QSizeF m_size;
};

} // namespace quenli::ui::messages
