/*
 * Formats the length counter and decides what an edit may leave, testing line breaks before
 * length.
 */
#include "ui/messages/message_limits.h"

namespace quenli::ui::messages {

QString lengthCounterText(qsizetype length)
{
    if (length < kCounterFrom)
        return {};
    return QStringLiteral("%1 / %2").arg(length).arg(kMaxMessageLength);
}

FieldText keptWithinLimits(const FieldText &edited, const FieldText &before)
{
    // 49 breaks pass; 50 bring back the earlier text and cursor.
    if (edited.text.count(u'\n') >= kMaxMessageLineBreaks)
        return before;
    return utils::keptWithinLimit(before.text, edited, utils::kMessageLimit);
}

} // namespace quenli::ui::messages
