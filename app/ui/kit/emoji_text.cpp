/*
 * Finds the emoji in a text and picks fonts that keep each sequence whole. emojiRuns cuts the text
 * into grapheme clusters and merges neighbouring emoji into runs, each marked by whether the
 * colour font covers it. emojiFormats turns those runs into layout formats through emojiFormat,
 * while emojiFont makes the same choice for a single emoji-only string. They share one colour
 * family, looked up once, and keep the given fonts when there is none.
 */
#include "ui/kit/emoji_text.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <QTextCharFormat>

namespace quenli::ui::kit {

namespace {

// One telling code point is enough, so the keycap "1" U+FE0F U+20E3 counts although it starts with
// a digit. U+FE0E overrides the rest wherever it stands in the cluster.
bool isEmojiCluster(QStringView cluster)
{
    bool pictograph = false;
    for (const char32_t c : cluster.toUcs4()) {
        // Text presentation asked for: left to the text font.
        if (c == 0xFE0E)
            return false;
        if (c == 0xFE0F || c == 0x200D || c == 0x20E3 || (c >= 0x1F1E6 && c <= 0x1F1FF)
            || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0x1F300 && c <= 0x1FAFF))
            pictograph = true;
    }
    return pictograph;
}

// Joiners, selectors and tags: shaped with the characters around them, drawn
// by no font of their own.
bool isFormatCharacter(char32_t c)
{
    return c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0020 && c <= 0xE007F);
}

// Format characters are skipped because a font may lack a glyph for them and still draw the
// sequence.
bool colourFontHolds(const QFontMetricsF &colour, QStringView cluster)
{
    for (const char32_t c : cluster.toUcs4()) {
        if (!isFormatCharacter(c) && !colour.inFontUcs4(c))
            return false;
    }
    return true;
}

// The colour font alone, no other font merged in for what it lacks.
QFont colourFontAlone(const QString &family, QFont font)
{
    font.setFamilies({ family });
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::NoFontMerging));
    return font;
}

// A cheap test that spares ordinary text the cluster search. It loses nothing, since each code
// point isEmojiCluster looks for lies above U+2000.
bool mayHoldEmoji(const QString &text)
{
    for (const QChar c : text) {
        if (c.isSurrogate() || c.unicode() >= 0x2000)
            return true;
    }
    return false;
}

} // namespace

std::optional<QString> colourEmojiFamily()
{
    // Initialised on the first call and kept, so a font installed later goes unnoticed. The first
    // installed name in the list wins.
    static const std::optional<QString> family = []() -> std::optional<QString> {
        for (const char *name :
            { "Noto Color Emoji", "Twemoji", "JoyPixels", "Apple Color Emoji", "Segoe UI Emoji", "EmojiOne Color" }) {
            const QString candidate = QString::fromLatin1(name);
            if (QFontDatabase::hasFamily(candidate))
                return candidate;
        }
        return std::nullopt;
    }();
    return family;
}

QList<EmojiRun> emojiRuns(const QString &text)
{
    QList<EmojiRun> runs;
    if (!mayHoldEmoji(text))
        return runs;
    const std::optional<QString> family = colourEmojiFamily();
    const std::optional<QFontMetricsF> colour
        = family ? std::optional(QFontMetricsF(colourFontAlone(*family, QFont()))) : std::nullopt;
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = clusters.toNextBoundary(); end > 0; end = clusters.toNextBoundary()) {
        const QStringView cluster = QStringView(text).mid(start, end - start);
        if (isEmojiCluster(cluster)) {
            const bool held = colour && colourFontHolds(*colour, cluster);
            // Adjacent clusters merge only if the font covers both or neither: two U+1F600 in a
            // row become one run with start 0 and length 4.
            if (!runs.isEmpty() && runs.last().start + runs.last().length == int(start)
                && runs.last().inColourFont == held)
                runs.last().length += int(end - start);
            else
                runs.append({ int(start), int(end - start), held });
        }
        start = end;
    }
    return runs;
}

QTextCharFormat emojiFormat(QTextCharFormat format, const EmojiRun &run)
{
    const std::optional<QString> family = colourEmojiFamily();
    if (!family)
        return format;
    if (run.inColourFont) {
        format.setFontFamilies(QStringList { *family });
        format.setFontStyleStrategy(QFont::StyleStrategy(format.fontStyleStrategy() | QFont::NoFontMerging));
        return format;
    }
    // The colour font lacks part of this run, so it goes first and the format's own families stay
    // behind it as fallback.
    QStringList families = format.fontFamilies().toStringList();
    families.prepend(*family);
    format.setFontFamilies(families);
    return format;
}

QList<QTextLayout::FormatRange> emojiFormats(const QString &text, const QFont &font)
{
    QList<QTextLayout::FormatRange> formats;
    if (!colourEmojiFamily())
        return formats;
    QTextCharFormat base;
    base.setFont(font);
    for (const EmojiRun &run : emojiRuns(text))
        formats.append({ run.start, run.length, emojiFormat(base, run) });
    return formats;
}

QFont emojiFont(QFont base, int pixelSize, const QString &emoji)
{
    base.setPixelSize(pixelSize);
    const std::optional<QString> family = colourEmojiFamily();
    if (!family)
        return base;
    const QList<EmojiRun> runs = emojiRuns(emoji);
    // The colour font is used alone only if one covered run spans the whole string. U+1F600
    // followed by "a" has a run of 2 out of 3 units, so it keeps the text fonts as fallback.
    if (runs.size() == 1 && runs.first().inColourFont && runs.first().length == emoji.size())
        return colourFontAlone(*family, base);
    QStringList families = base.families();
    families.prepend(*family);
    base.setFamilies(families);
    return base;
}

} // namespace quenli::ui::kit
