#pragma once

#include "utils/text_limit.h"

#include <QString>

namespace quenli::ui::messages {

/// The limits of a message text wherever it is written, in characters as
/// the user sees them.
inline constexpr int kMaxMessageLength = utils::kMessageLimit.characters;
/// A text may hold fewer line breaks than this.
inline constexpr int kMaxMessageLineBreaks = 50;
/// From this length on the counter shows; from the second in the warning colour.
inline constexpr int kCounterFrom = 2000;
inline constexpr int kCounterWarnFrom = 2400;

/// The counter under a message field for a text of `length` characters as
/// seen (`utils::visibleLength`): empty below 2000.
QString lengthCounterText(qsizetype length);

using utils::FieldText;
/// What a message field keeps after an edit gave it `edited`: the text
/// before the edit when the edit leaves 50 or more line breaks, else what
/// fits the message limit of the edit (`utils::keptWithinLimit`).
FieldText keptWithinLimits(const FieldText &edited, const FieldText &before);

} // namespace quenli::ui::messages
