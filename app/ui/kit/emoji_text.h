#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

#include <optional>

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
    /// The colour font holds every character that shows: the run is shaped
    /// in it alone, so that its joiners and selectors cannot go to another
    /// font and break its ligatures (a keycap, a joined flag).
    bool inColourFont = false;
    bool operator==(const EmojiRun &) const = default;
};
QList<EmojiRun> emojiRuns(const QString &text);

/// `format` for `run`: the colour emoji font first, so that Qt's
/// per-character fallback neither draws a symbol from a monochrome font nor
/// splits a sequence across fonts. Unchanged without a colour font.
QTextCharFormat emojiFormat(QTextCharFormat format, const EmojiRun &run);

/// The emoji runs of `text` in `font` as text layout formats.
QList<QTextLayout::FormatRange> emojiFormats(const QString &text, const QFont &font);

/// `base` at `pixelSize` for `emoji`, text that is emoji only (a picker's
/// cell, a quick reaction): in the colour emoji font, alone when it holds
/// all of `emoji`, else before the text fonts' monochrome symbols.
QFont emojiFont(QFont base, int pixelSize, const QString &emoji);

} // namespace quenli::ui::kit
