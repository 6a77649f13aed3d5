#include "utils/invite_reference.h"

#include <QRegularExpression>

namespace quenli::utils {

namespace {

const QRegularExpression &invitePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("invite:\\s*([A-Za-z0-9]{8})\\b"), QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

} // namespace

std::optional<QString> extractInviteCode(const QString &text)
{
    const QRegularExpressionMatch match = invitePattern().match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

QString stripInviteCode(const QString &text)
{
    QString stripped = text;
    stripped.remove(invitePattern());
    return stripped.trimmed();
}

} // namespace quenli::utils
