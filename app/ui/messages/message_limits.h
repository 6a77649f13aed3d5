#pragma once

#include <QString>

namespace quenli::ui::messages {

/// The limits of a message text wherever it is written.
inline constexpr int kMaxMessageLength = 2500;
/// A text may hold fewer line breaks than this.
inline constexpr int kMaxMessageLineBreaks = 50;
/// From this length on the counter shows; from the second in the warning colour.
inline constexpr int kCounterFrom = 2000;
inline constexpr int kCounterWarnFrom = 2400;

/// The counter under a message field for a text of `length`: empty below 2000.
QString lengthCounterText(qsizetype length);

/// A field's text with its cursor.
struct FieldText {
    QString text;
    int cursor = 0;

    bool operator==(const FieldText &) const = default;
};
/// What a message field keeps after an edit gave it `edited`: the text
/// before the edit when the edit leaves 50 or more line breaks, else the
/// edited text cut at 2500 UTF-16 units without splitting a character.
FieldText keptWithinLimits(const FieldText &edited, const FieldText &before);

} // namespace quenli::ui::messages
