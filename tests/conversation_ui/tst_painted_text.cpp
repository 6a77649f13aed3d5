/*
 * Draws the same text along two routes, through Qt's own text drawing and through `PaintedText`
 * with `GlyphSprites`, and compares the resulting images pixel by pixel. Markup is parsed, turned
 * into a text document and given a width, and `PaintedText` is then built from the laid-out
 * document. Underlines and strike lines are stripped before the comparisons with Qt's document
 * drawing and have a test of their own, which looks at where two images differ. The emoji test
 * also checks which font each glyph comes from. Compared images must start from the same
 * background, size and format.
 */
#include "tst_painted_text.h"

#include "config/theme.h"
#include "ui/kit/emoji_text.h"
#include "ui/messages/glyph_sprites.h"
#include "ui/messages/painted_text.h"
#include "ui/messages/row_layout.h"
#include "utils/markup.h"

#include <algorithm>
#include <functional>

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRawFont>
#include <QTest>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextLayout>

using namespace quenli;
using ui::messages::PaintedText;
using namespace Qt::StringLiterals;

namespace {

// Filled because a new QImage holds undefined pixels; two images under comparison have to start
// out equal.
QImage blank(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// Underlines and strike lines are drawn as crisp lines of their own, not as
// Qt's text layout strokes them: the glyphs are compared without them.
void removeDecorations(QTextDocument &document)
{
    QTextCursor all(&document);
    all.select(QTextCursor::Document);
    // Sets just these three properties. Merging leaves each run's weight, colour and font as they
    // are, where setting the format would wipe them and change the glyphs under comparison.
    QTextCharFormat plain;
    plain.setFontUnderline(false);
    plain.setFontStrikeOut(false);
    plain.setFontOverline(false);
    all.mergeCharFormat(plain);
}

// The bounding box of the pixels where `a` and `b` differ within `area`.
QRect differenceIn(const QImage &a, const QImage &b, const QRect &area)
{
    // Starts as a null rectangle, and uniting a null rectangle with another gives the other. Equal
    // images therefore return an empty box. Both images must cover `area`, since QImage has no
    // valid pixel outside its bounds.
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

} // namespace

void TestPaintedText::drawsWhatTheDocumentDraws_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<int>("width");

    QTest::newRow("plain") << u"sounds good, see you all at ten"_s << 400;
    QTest::newRow("styles and code") << u"the build is **green**, *mostly*, ~~old~~ new and `flaky` again"_s << 400;
    QTest::newRow("link and mention") << u"see https://example.org/issues/1234 @bob said so"_s << 400;
    QTest::newRow("blocks") << u"# Release notes\n- faster start\n- *smaller* memory use\n\nthanks"_s << 400;
    QTest::newRow("wrapped words") << u"Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod "
                                      u"tempor incididunt ut labore et dolore magna aliqua **ut enim**"_s
                                   << 180;
    // An address of 140 characters whose long run of x offers no word boundary, in 200 px: lines
    // have to break inside the token.
    QTest::newRow("token broken anywhere") << u"https://example.org/"_s + QString(120, u'x') << 200;
}

void TestPaintedText::drawsWhatTheDocumentDraws()
{
    QFETCH(QString, markup);
    QFETCH(int, width);
    const config::Theme theme = config::buildDarkTheme();
    models::User bob;
    bob.id = u"ub"_s;
    bob.username = u"bob"_s;
    bob.displayName = u"Bob"_s;
    const QFont base;
    const auto document
        = ui::messages::markupDocument(utils::parseMarkup(markup, { { bob.username, bob } }, 15), 15, base, theme);
    removeDecorations(*document);
    // The width must be set before the height is read, because wrapping decides the height.
    document->setTextWidth(width);
    // Leaves 10 px on every side, as both drawings start at (10, 10): a width of 400 gives an
    // image 420 px wide.
    const QSize size(width + 20, int(document->size().height()) + 20);

    QImage expected = blank(size);
    {
        QPainter p(&expected);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(10, 10);
        QAbstractTextDocumentLayout::PaintContext context;
        // Runs without a colour of their own take this one. It has to equal the pen set for
        // `PaintedText` below, or all plain text would differ.
        context.palette.setColor(QPalette::Text, theme.onSurface);
        document->documentLayout()->draw(&p, context);
    }
    // Built after the width is set and the size has been asked for, so the lines it reads are
    // those the document was just drawn with.
    const PaintedText text(*document);
    QImage painted = blank(size);
    {
        QPainter p(&painted);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(theme.onSurface);
        ui::messages::GlyphSprites glyphs;
        text.paint(p, QPointF(10, 10), glyphs);
    }
    QCOMPARE(painted, expected);
    int lines = 0;
    // Counts the laid-out lines of every block, so a heading, a list item and a wrapped paragraph
    // each add their own lines to the total.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        lines += block.layout()->lineCount();
    QCOMPARE(text.lineCount(), lines);
    QCOMPARE(text.size().height(), document->size().height());
    // The half pixel leaves room for fractional text widths; a line running past the wrap width by
    // more than that fails.
    QVERIFY(text.size().width() <= width + 0.5);
}

void TestPaintedText::placesOneLineAsDrawTextDoes()
{
    QFont font;
    font.setPixelSize(14);
    font.setWeight(QFont::DemiBold);
    const QString name = u"Alice Liddell"_s;
    const PaintedText text(name, font);
    QCOMPARE(text.lineCount(), 1);
    // The left edge lies on half a pixel, so the comparison also covers how a fractional start is
    // placed.
    const QRectF box(6.5, 3, 160, 20);
    // The cast gives both entries the type Qt::Alignment; a braced list in a range-based for needs
    // one common type.
    for (const Qt::Alignment alignment : { Qt::AlignLeft | Qt::AlignVCenter, Qt::Alignment(Qt::AlignCenter) }) {
        QImage expected = blank({ 180, 30 });
        {
            QPainter p(&expected);
            p.setFont(font);
            p.setPen(Qt::darkBlue);
            p.drawText(box, int(alignment), name);
        }
        QImage painted = blank({ 180, 30 });
        {
            QPainter p(&painted);
            p.setPen(Qt::darkBlue);
            ui::messages::GlyphSprites glyphs;
            text.paint(p, box, alignment, glyphs);
        }
        QCOMPARE(painted, expected);
    }
}

void TestPaintedText::glyphsLandAsQtBlendsThem_data()
{
    // An empty `clip` means no clipping and an empty `family` keeps the default font. `format`
    // picks the destination: 0 is a premultiplied ARGB image, 1 an RGB32 image, 2 a QPixmap.
    QTest::addColumn<QString>("markup");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QPointF>("at");
    QTest::addColumn<QRect>("clip");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("family");

    // Every markup run kind, in both themes, at whole and fractional
    // offsets (each of Qt's subpixel positions), cut by the edges of the
    // image and of a clip, into each destination format the raster engine
    // gets here.
    const QString all = u"# Notes\nthe build is **green**, *mostly*, ~~old~~ and `flaky`; see "
                        u"https://example.org/issues/1234 @bob said so, ok?"_s;
    const QRect none;
    // Each theme adds seven rows in the default font and two for each of the four families, so 15
    // rows; with both themes and the two rows after the loop, the table has 32.
    for (const bool dark : { true, false }) {
        const char *theme = dark ? "dark" : "light";
        const QString standard;
        QTest::addRow("%s, whole pixels", theme) << all << dark << QPointF(10, 10) << none << 0 << standard;
        QTest::addRow("%s, fractions", theme) << all << dark << QPointF(10.3, 10.55) << none << 0 << standard;
        QTest::addRow("%s, other fractions", theme) << all << dark << QPointF(11.8, 9.2) << none << 0 << standard;
        QTest::addRow("%s, cut by the image", theme) << all << dark << QPointF(-5.4, -6.7) << none << 0 << standard;
        QTest::addRow("%s, cut by a clip", theme)
            << all << dark << QPointF(10.6, 10) << QRect(40, 14, 170, 40) << 0 << standard;
        QTest::addRow("%s, opaque image", theme) << all << dark << QPointF(10.1, 10.4) << none << 1 << standard;
        QTest::addRow("%s, pixmap", theme) << all << dark << QPointF(10.9, 10.9) << none << 2 << standard;
        // Desktops' own sans fonts, whose metrics are fractional at 15 px (the
        // desktop font set has them; elsewhere these rows are skipped).
        for (const char *family : { "Noto Sans", "Liberation Sans", "Nimbus Sans", "Droid Sans Fallback" }) {
            QTest::addRow("%s, whole pixels, %s", theme, family)
                << all << dark << QPointF(10, 10) << none << 0 << QString::fromLatin1(family);
            QTest::addRow("%s, fractions, %s", theme, family)
                << all << dark << QPointF(10.3, 10.55) << none << 0 << QString::fromLatin1(family);
        }
    }
    QTest::newRow("wrapped") << u"Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
                                u"incididunt ut labore et dolore magna aliqua"_s
                             << true << QPointF(3.45, 2.2) << none << 0 << QString();
    // Puts kerning pairs, possible ligatures, accented capitals and very wide beside very narrow
    // letters at a fractional offset, where a small error in one glyph's position shows.
    QTest::newRow("kerned and tight") << u"AVAWAY Ty fi fl ff rn éè Ångström WWWiiilll"_s << false << QPointF(7.7, 3.3)
                                      << none << 0 << QString();
}

void TestPaintedText::glyphsLandAsQtBlendsThem()
{
    QFETCH(QString, markup);
    QFETCH(bool, dark);
    QFETCH(QPointF, at);
    QFETCH(QRect, clip);
    QFETCH(int, format);
    QFETCH(QString, family);
    if (!family.isEmpty() && !QFontDatabase::hasFamily(family))
        QSKIP("The font set of this run lacks the family");
    const config::Theme theme = dark ? config::buildDarkTheme() : config::buildLightTheme();
    QFont base;
    if (!family.isEmpty())
        base.setFamily(family);
    models::User bob;
    bob.id = u"ub"_s;
    bob.username = u"bob"_s;
    bob.displayName = u"Bob"_s;
    const auto document
        = ui::messages::markupDocument(utils::parseMarkup(markup, { { bob.username, bob } }, 15), 15, base, theme);
    // Narrow enough to wrap the longer texts. The image is 280 px wide, which leaves room for the
    // largest offset used, 11.8, on the right.
    document->setTextWidth(260);
    const QSize size(280, int(document->size().height()) + 16);
    // A row's background under a hover tint, as text is drawn over it.
    const QColor under = theme.pageBackground;
    const QColor tint = config::withOpacity(theme.extension.mutedForeground, 0.05);
    // Prepares one destination, lets `text` draw on it and hands back the pixels. The result is
    // converted to one format, because QImage treats images of different formats as unequal even
    // when they look the same.
    const auto paintWith = [&](QImage::Format imageFormat, const std::function<void(QPainter &)> &text) {
        const auto paint = [&](QPaintDevice &device) {
            QPainter p(&device);
            p.fillRect(QRect(QPoint(), size), under);
            // Tints the left half, 140 of 280 px, so one image checks glyph blending over two
            // different backgrounds.
            p.fillRect(QRect(0, 0, size.width() / 2, size.height()), tint);
            p.setRenderHint(QPainter::Antialiasing);
            if (!clip.isNull())
                p.setClipRect(clip);
            text(p);
        };
        // The reference drawing asks for Format_ARGB32 and must get it even in the pixmap rows: on
        // a pixmap it could take the same sprite route as the drawing it is meant to judge.
        if (format == 2 && imageFormat != QImage::Format_ARGB32) {
            QPixmap pixmap(size);
            paint(pixmap);
            return pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }
        QImage image(size, imageFormat);
        paint(image);
        return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    const PaintedText text(*document);

    // Qt's own drawing of the same glyph runs: in a format the sprites leave to QPainter::drawGlyphRun.
    const QImage expected = paintWith(QImage::Format_ARGB32, [&](QPainter &p) {
        ui::messages::GlyphSprites throughQt;
        p.setPen(theme.onSurface);
        text.paint(p, at, throughQt);
    });
    // Ties the reference itself to Qt's document drawing. With both comparisons passing, sprites
    // equal glyph runs, and glyph runs equal what the document draws. Rows at other offsets skip
    // this step.
    if (at == QPointF(10, 10)) {
        // Which at whole pixels is what the document draws, decorations aside.
        const std::unique_ptr<QTextDocument> plain(document->clone());
        removeDecorations(*plain);
        // The clone must wrap at the same width as the original, or its lines would fall
        // elsewhere.
        plain->setTextWidth(document->textWidth());
        const PaintedText plainText(*plain);
        const QImage throughQt = paintWith(QImage::Format_ARGB32, [&](QPainter &p) {
            ui::messages::GlyphSprites glyphs;
            p.setPen(theme.onSurface);
            plainText.paint(p, at, glyphs);
        });
        const QImage document_ = paintWith(QImage::Format_ARGB32_Premultiplied, [&](QPainter &p) {
            p.translate(at);
            QAbstractTextDocumentLayout::PaintContext context;
            context.palette.setColor(QPalette::Text, theme.onSurface);
            plain->documentLayout()->draw(&p, context);
        });
        QCOMPARE(throughQt, document_);
    }
    // Lives outside the loop so that the second pass finds the kept glyphs; one made per pass
    // would test just the first drawing of each glyph.
    ui::messages::GlyphSprites glyphs;
    // Twice: the second draws from the glyphs kept by the first.
    for (int pass = 0; pass < 2; ++pass) {
        const QImage painted
            = paintWith(format == 1 ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied, [&](QPainter &p) {
                  p.setPen(theme.onSurface);
                  text.paint(p, at, glyphs);
              });
        QCOMPARE(painted, expected);
    }
}

// Draws the text with and without its decorations and takes the box of differing pixels as the
// line drawn. That box is checked for its ends, thickness, height against the baseline and colour,
// and the whole image is checked for differences outside the lines.
void TestPaintedText::decorationsAreCrispLinesOnTheirRuns()
{
    const config::Theme theme = config::buildDarkTheme();
    const QString markup = u"~~old~~ and plain https://example.org/issues"_s;
    const auto document = ui::messages::markupDocument(utils::parseMarkup(markup, {}, 15), 15, QFont(), theme);
    document->setTextWidth(400);
    const std::unique_ptr<QTextDocument> plain(document->clone());
    removeDecorations(*plain);
    plain->setTextWidth(400);
    const PaintedText text(*document);
    const PaintedText plainText(*plain);
    const QSize size(440, 80);
    // Drawn at `at` by a painter moved by `moved`, as a list moves one to each row it paints.
    const auto paint = [&](const PaintedText &painted, QPointF at, QPoint moved) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(theme.pageBackground);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(moved);
        p.setPen(theme.onSurface);
        ui::messages::GlyphSprites glyphs;
        painted.paint(p, at, glyphs);
        return image;
    };

    // The positions below are read from this first line alone, so the markup has to fit on one
    // line at 400 px.
    const QTextLine line = document->begin().layout()->lineAt(0);
    const QString shown = document->toPlainText();
    const QPointF origin = document->begin().layout()->position();
    QFont font;
    font.setPixelSize(15);
    // At least one pixel thick: a font line width of 0.4 rounds to 0 and is raised to 1, while 1.6
    // gives 2.
    const int thickness = std::max(1, qRound(QFontMetricsF(font).lineWidth()));
    struct Run {
        const char *name;
        int from;
        int to;
        QColor color;
        bool under;
    };
    const int link = int(shown.indexOf(u"https"_s));
    // Positions count shown characters, without markup signs: the struck word "old" covers 0 to 3.
    // The link is the last thing in the text, so its run ends with the text.
    const QList<Run> runs = { { "strike", 0, 3, theme.onSurface, false },
        { "underline", link, int(shown.size()), theme.extension.accent, true } };
    for (const QPointF at : { QPointF(10, 10), QPointF(10.4, 10.6), QPointF(11.7, 9.3) }) {
        const QImage drawn = paint(text, at, {});
        // The same place on the image reached another way: (10.4, 10.6) becomes (-19.6, -9.4)
        // under a painter moved by (30, 20). Rounding has to work on the final position, since
        // truncating -9.4 gives -9 and lands on 11 instead of 10.
        QCOMPARE(paint(text, at - QPointF(30, 20), { 30, 20 }), drawn);
        const QImage undecorated = paint(plainText, at, {});
        // Rounds halves upwards to a whole pixel row: 24.4 becomes 24 and 24.5 becomes 25.
        const int baseline = int(std::floor(at.y() + origin.y() + line.y() + line.ascent() + 0.5));
        QRect lines;
        for (const Run &run : runs) {
            const double left = at.x() + origin.x() + line.cursorToX(run.from);
            const double right = at.x() + origin.x() + line.cursorToX(run.to);
            // Slightly wider than the run, so a line that overshoots is seen. With ends at 10.4
            // and 35.0 the area covers columns 8 to 35.
            const QRect area(int(left) - 2, 0, int(right - left) + 4, size.height());
            const QRect box = differenceIn(drawn, undecorated, area);
            lines |= box;
            QVERIFY2(!box.isEmpty(), run.name);
            // QRect::right() is the last column inside the box, so one is added to get the edge.
            // Either end may be off by one pixel, as run ends are fractional and the line's are
            // whole.
            QVERIFY2(std::abs(box.left() - left) <= 1 && std::abs(box.right() + 1 - right) <= 1, run.name);
            QCOMPARE(box.height(), thickness);
            // An underline has to lie at or below the baseline and within the descent; a strike
            // line has to lie above the baseline, in the lower half of the ascent.
            if (run.under)
                QVERIFY2(box.top() >= baseline && box.bottom() < baseline + line.descent() + 1, run.name);
            else
                QVERIFY2(box.top() > baseline - line.ascent() / 2 && box.bottom() < baseline, run.name);
            // Every pixel of the box must have the full run colour. A line softened by
            // antialiasing would mix in the background and fail here.
            for (int y = box.top(); y <= box.bottom(); ++y) {
                for (int x = box.left(); x <= box.right(); ++x)
                    QCOMPARE(drawn.pixel(x, y), run.color.rgb());
            }
        }
        // Nothing else differs from the text without them.
        QCOMPARE(differenceIn(drawn, undecorated, drawn.rect()) | lines, lines);
    }
}

void TestPaintedText::emojiSequencesStayWholeInTheColourFont_data()
{
    QTest::addColumn<QString>("text");
    // Each emoji sequence of `text`, in order.
    QTest::addColumn<QStringList>("sequences");
    QTest::newRow("family") << u"we 👨‍👩‍👧 here"_s << QStringList { u"👨‍👩‍👧"_s };
    QTest::newRow("skin tone") << u"ok 👍🏽"_s << QStringList { u"👍🏽"_s };
    QTest::newRow("flag") << u"🇫🇷 won"_s << QStringList { u"🇫🇷"_s };
    QTest::newRow("heart with selector") << u"love ❤️"_s << QStringList { u"❤️"_s };
    // Neighbouring emoji form a single run, so one string holding both is expected. The glyph
    // check further down still counts them as two.
    QTest::newRow("two in a row") << u"😀😃"_s << QStringList { u"😀😃"_s };
    // The digit belongs to the run because of the selector and keycap mark that follow it; the
    // spaces and words around it stay outside.
    QTest::newRow("keycap") << u"press 1️⃣ now"_s << QStringList { u"1️⃣"_s };
    QTest::newRow("keycap of a sign") << u"#️⃣ tag"_s << QStringList { u"#️⃣"_s };
    QTest::newRow("joined flag") << u"🏳️‍🌈"_s << QStringList { u"🏳️‍🌈"_s };
    // The selector after the first sign asks for its text form, so no run is expected although the
    // sign also has an emoji form.
    QTest::newRow("text presentation stays text") << u"smile ☺︎ ✓"_s << QStringList {};
    QTest::newRow("plain") << u"nothing to see"_s << QStringList {};
}

void TestPaintedText::emojiSequencesStayWholeInTheColourFont()
{
    QFETCH(QString, text);
    QFETCH(QStringList, sequences);
    QStringList found;
    const QList<ui::kit::EmojiRun> runs = ui::kit::emojiRuns(text);
    for (const ui::kit::EmojiRun &run : runs)
        found.append(text.mid(run.start, run.length));
    QCOMPARE(found, sequences);

    // The run boundaries above need no font and are checked first, so they are covered even where
    // the rest is skipped.
    const auto emoji = ui::kit::colourEmojiFamily();
    if (!emoji)
        QSKIP("No colour emoji font in this font set");
    // In a message row's markup and in a painted line (a reaction chip, a
    // name) alike, each sequence is one glyph of the colour font, whatever
    // the text fonts hold, and it is drawn in colour.
    const config::Theme theme = config::buildDarkTheme();
    const auto document = ui::messages::markupDocument(utils::parseMarkup(text, {}, 15), 15, QFont(), theme);
    document->setTextWidth(600);
    // Laid out when its size is asked.
    QVERIFY(document->size().height() > 0);
    QFont font;
    font.setPixelSize(13);
    QTextLayout line(text, font);
    line.setFormats(ui::kit::emojiFormats(text, font));
    line.beginLayout();
    line.createLine().setLineWidth(600);
    line.endLayout();
    const QTextLayout *shaped[] = { document->begin().layout(), &line };
    for (const QTextLayout *layout : shaped) {
        for (const ui::kit::EmojiRun &run : runs) {
            QVERIFY(run.inColourFont);
            int drawn = 0;
            for (const QGlyphRun &glyphs : layout->lineAt(0).glyphRuns(run.start, run.length)) {
                for (const quint32 glyph : glyphs.glyphIndexes()) {
                    // A selector or joiner left as an empty glyph draws nothing.
                    if (glyphs.rawFont().boundingRect(glyph).isEmpty())
                        continue;
                    QCOMPARE(glyphs.rawFont().familyName(), *emoji);
                    ++drawn;
                }
            }
            // One visible glyph is expected per grapheme. For "😀😃" the finder returns 2, then 4,
            // then -1, so two are counted; the family counts as one.
            int clusters = 0;
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.mid(run.start, run.length));
            while (finder.toNextBoundary() > 0)
                ++clusters;
            QCOMPARE(drawn, clusters);
        }
    }

    // Through the rows' own painting, glyph sprites included: drawn in two
    // pens, a monochrome glyph follows the pen, the colour font's pixels stay.
    const PaintedText painted(text, font);
    // Shared by both drawings. A monochrome glyph kept in the first pen's colour would come back
    // unchanged under the second and be counted as coloured, failing the rows without emoji.
    ui::messages::GlyphSprites sprites;
    const auto drawn = [&](const QColor &pen) {
        QImage image = blank(QSize(200, 30));
        QPainter p(&image);
        p.setPen(pen);
        painted.paint(p, QPointF(2, 4), sprites);
        return image;
    };
    const QImage red = drawn(QColor(255, 0, 0));
    const QImage blue = drawn(QColor(0, 0, 255));
    // Counts pixels that are equal under both pens and not background. Text follows its pen and
    // differs, so more than 20 such pixels are expected exactly when the text has an emoji run;
    // the margin tolerates a few chance matches.
    int coloured = 0;
    for (int y = 0; y < red.height(); ++y) {
        for (int x = 0; x < red.width(); ++x)
            coloured += red.pixel(x, y) == blue.pixel(x, y) && red.pixel(x, y) != qRgb(255, 255, 255);
    }
    QCOMPARE(coloured > 20, !runs.isEmpty());
}
