/*
 * Finds and removes invite references in message text, with one shared pattern behind both
 * functions so that they agree on what a reference is.
 */
#include "utils/invite_reference.h"

namespace quenli::utils {

const QRegularExpression &inviteReferencePattern()
{
    // Compiled once, on first use. The closing \b rejects a run of nine letters or digits.
    static const QRegularExpression pattern(
        QStringLiteral("invite:\\s*([A-Za-z0-9]{8})\\b"), QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

std::optional<QString> extractInviteCode(const QString &text)
{
    const QRegularExpressionMatch match = inviteReferencePattern().match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

QString stripInviteCode(const QString &text)
{
    QString stripped = text;
    stripped.remove(inviteReferencePattern());
    return stripped.trimmed();
}

} // namespace quenli::utils
