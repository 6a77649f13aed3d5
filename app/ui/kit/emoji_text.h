#pragma once

#include <QList>
#include <QString>
#include <QTextLayout>

#include <optional>

class QFont;
class QTextCharFormat;

namespace quenli::ui::kit {

/// A colour emoji font of this machine, if it has one.
std::optional<QString> colourEmojiFamily();

/// The parts of a text that are emoji, each whole sequence (joined with
/// zero-width joiners, with a skin tone, a flag's pair, a keycap, a
/// presentation selector) in one piece, as [start, length] in UTF-16 units.
struct EmojiRun {
    int start = 0;
    int length = 0;
    bool operator==(const EmojiRun &) const = default;
};
QList<EmojiRun> emojiRuns(const QString &text);

/// `format` for an emoji run: the colour emoji font first, so that Qt's
/// per-character fallback neither draws a symbol from a monochrome font nor
/// splits a joined sequence across fonts. Unchanged without a colour font.
QTextCharFormat emojiFormat(QTextCharFormat format);

/// The emoji runs of `text` in `font` as text layout formats.
QList<QTextLayout::FormatRange> emojiFormats(const QString &text, const QFont &font);

} // namespace quenli::ui::kit
