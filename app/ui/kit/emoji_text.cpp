#include "ui/kit/emoji_text.h"

#include <QFontDatabase>
#include <QTextBoundaryFinder>
#include <QTextCharFormat>

namespace quenli::ui::kit {

namespace {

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
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = clusters.toNextBoundary(); end > 0; end = clusters.toNextBoundary()) {
        if (isEmojiCluster(QStringView(text).mid(start, end - start))) {
            if (!runs.isEmpty() && runs.last().start + runs.last().length == int(start))
                runs.last().length += int(end - start);
            else
                runs.append({ int(start), int(end - start) });
        }
        start = end;
    }
    return runs;
}

QTextCharFormat emojiFormat(QTextCharFormat format)
{
    if (const auto family = colourEmojiFamily()) {
        QStringList families = format.fontFamilies().toStringList();
        families.prepend(*family);
        format.setFontFamilies(families);
    }
    return format;
}

QList<QTextLayout::FormatRange> emojiFormats(const QString &text, const QFont &font)
{
    QList<QTextLayout::FormatRange> formats;
    if (!colourEmojiFamily())
        return formats;
    QTextCharFormat base;
    base.setFont(font);
    const QTextCharFormat emoji = emojiFormat(base);
    for (const EmojiRun &run : emojiRuns(text))
        formats.append({ run.start, run.length, emoji });
    return formats;
}

} // namespace quenli::ui::kit
