#include "ui/messages/message_limits.h"

namespace quenli::ui::messages {

QString lengthCounterText(qsizetype length)
{
    if (length < kCounterFrom)
        return {};
    return QStringLiteral("%1 / %2").arg(length).arg(kMaxMessageLength);
}

} // namespace quenli::ui::messages
