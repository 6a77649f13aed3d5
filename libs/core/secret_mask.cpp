/*
 * Replaces credentials in text with "***" by running a fixed list of patterns over it in order,
 * each on the result of the one before. The text around a secret is put back through capture
 * groups, so "?token=abc&x=1" becomes "?token=***&x=1".
 */
#include "core/secret_mask.h"

#include <QRegularExpression>

namespace quenli::core {
namespace {

constexpr auto kMask = "***";

struct Rule {
    QRegularExpression pattern;
    QString replacement;
};

const QList<Rule> &rules()
{
    // Shared by the JSON and query string patterns, so a name added here is masked in both. It
    // goes into (?:...), which doesn't capture, so \1 still means the text to keep.
    static const QString secretKeys = QStringLiteral(
        "password|new_password|access_token|refresh_token|provider_token|token|secret|api_key|apikey|service_key|"
        "anon_key|jwt_secret|signature|authorization");
    // Static, so the patterns are built on the first call and reused.
    static const QList<Rule> list = {
        // Header lines: "Authorization: Bearer x", "apikey: x".
        { QRegularExpression(
              QStringLiteral("\\b(authorization|apikey|x-api-key)(\\s*[:=]\\s*)(bearer\\s+)?[^\\s,;\"']+"),
              QRegularExpression::CaseInsensitiveOption),
            QStringLiteral("\\1\\2\\3") + QLatin1String(kMask) },
        // JSON fields: "password": "x".
        { QRegularExpression(QStringLiteral("(\"(?:%1)\"\\s*:\\s*)\"(?:[^\"\\\\]|\\\\.)*\"").arg(secretKeys),
              QRegularExpression::CaseInsensitiveOption),
            QStringLiteral("\\1\"") + QLatin1String(kMask) + QLatin1Char('"') },
        // Query strings and forms: token=x.
        { QRegularExpression(
              QStringLiteral("([?&](?:%1)=)[^&\\s\"']*").arg(secretKeys), QRegularExpression::CaseInsensitiveOption),
            QStringLiteral("\\1") + QLatin1String(kMask) },
        // Any JSON Web Token left in free text.
        { QRegularExpression(QStringLiteral("eyJ[A-Za-z0-9_-]{4,}\\.[A-Za-z0-9_-]{4,}\\.[A-Za-z0-9_-]*")),
            QStringLiteral("eyJ") + QLatin1String(kMask) },
    };
    return list;
}

} // namespace

QString maskSecrets(const QString &text)
{
    QString result = text;
    for (const Rule &rule : rules())
        result.replace(rule.pattern, rule.replacement);
    return result;
}

} // namespace quenli::core
