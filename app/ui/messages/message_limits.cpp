#include "ui/messages/message_limits.h"

#include <algorithm>

namespace quenli::ui::messages {

QString lengthCounterText(qsizetype length)
{
    if (length < kCounterFrom)
        return {};
    return QStringLiteral("%1 / %2").arg(length).arg(kMaxMessageLength);
}

FieldText keptWithinLimits(const FieldText &edited, const FieldText &before)
{
    if (edited.text.count(u'\n') >= kMaxMessageLineBreaks)
        return before;
    if (edited.text.size() <= kMaxMessageLength)
        return edited;
    qsizetype end = kMaxMessageLength;
    if (edited.text.at(end - 1).isHighSurrogate())
        --end;
    return { edited.text.left(end), std::min(edited.cursor, int(end)) };
}

} // namespace quenli::ui::messages
