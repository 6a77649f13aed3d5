#include "flows/profile_rules.h"

#include <algorithm>

namespace quenli::flows {

ProfileTextChanges profileTextChanges(const models::User &user, const QString &nameField, const QString &headlineField)
{
    ProfileTextChanges changes;
    const QString name = nameField.trimmed();
    if (!name.isEmpty() && name != user.displayName)
        changes.displayName = name;
    const QString headline = headlineField.trimmed();
    if (headline != user.headline.value_or(QString()))
        changes.headline = headline.isEmpty() ? std::nullopt : std::optional<QString>(headline);
    return changes;
}

QString avatarObjectName(const QString &filePath, qint64 msSinceEpoch)
{
    const qsizetype slash = std::max(filePath.lastIndexOf(u'/'), filePath.lastIndexOf(u'\\'));
    const QString fileName = filePath.mid(slash + 1);
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const QString extension = dot >= 0 ? fileName.mid(dot + 1) : QString();
    QString name = QString::number(msSinceEpoch) + QStringLiteral("-avatar");
    if (!extension.isEmpty())
        name += u'.' + extension;
    return name;
}

QString withoutWhitespace(const QString &text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSpace())
            kept.append(c);
    }
    return kept;
}

std::optional<QString> passwordProblem(const QString &password, const QString &confirmation)
{
    if (password.isEmpty())
        return QStringLiteral("Password is required");
    if (password.toUcs4().size() < 6)
        return QStringLiteral("Password must be at least 6 characters");
    for (const QChar c : password) {
        if (c.unicode() < u'!' || c.unicode() > u'~')
            return QStringLiteral("Only letters, numbers, and basic special characters");
    }
    if (password != confirmation)
        return QStringLiteral("Passwords do not match");
    return std::nullopt;
}

models::ProfilePrivacy startingPrivacy(const std::optional<models::User> &cached, const models::User *signedIn)
{
    if (cached)
        return cached->profilePrivacy;
    if (signedIn)
        return signedIn->profilePrivacy;
    return models::ProfilePrivacy::Public;
}

} // namespace quenli::flows
