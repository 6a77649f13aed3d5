/*
 * Holds the form rules as functions without state, plus the filter that fields apply to incoming
 * text. Each check tests for emptiness first and stops at its first failure, so the order of tests
 * decides which message appears. Names and addresses are judged without surrounding whitespace,
 * passwords exactly as given; a caller that passes a name or address on must trim it itself.
 */
#include "ui/auth/auth_rules.h"

#include <QRegularExpression>

namespace quenli::ui::auth {
namespace {

// Plain ASCII ranges: an accented letter such as é is refused, though QChar::isLetter would accept
// it.
bool isUsernameCharacter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
}

// Local part of the HTML form's valid e-mail address, then labels of 1 to 63
// characters; unlike the form's own rule, a dot after the at sign is required.
const QRegularExpression &emailPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
                       "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)+$"));
    return pattern;
}

const QRegularExpression &passwordPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9@!#$%^&*()_+\\-=\\[\\]{};:,.<>?/\\\\|~`\"']+$"));
    return pattern;
}

} // namespace

std::optional<QString> checkIdentifier(const QString &text)
{
    // Only blank text fails. The form is not examined, so a user name and an address both pass.
    if (text.trimmed().isEmpty())
        return QStringLiteral("Username or email is required");
    return std::nullopt;
}

std::optional<QString> checkLoginPassword(const QString &text)
{
    // The length and character rules for new passwords are not applied: "abc" passes here but
    // fails in checkNewPassword.
    if (text.isEmpty())
        return QStringLiteral("Password is required");
    return std::nullopt;
}

std::optional<QString> checkEmail(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Email is required");
    if (!emailPattern().match(trimmed).hasMatch())
        return QStringLiteral("Enter a valid email address");
    return std::nullopt;
}

std::optional<QString> checkUsername(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Username is required");
    // Length comes before characters, so a name that breaks both rules reports its length. The
    // number in the message is fixed text and must follow any change of the constant.
    if (trimmed.size() > kUsernameMaxLength)
        return QStringLiteral("Username must be 25 characters or less");
    if (!std::all_of(trimmed.cbegin(), trimmed.cend(), isUsernameCharacter))
        return QStringLiteral("Only letters, numbers, underscores, and dashes");
    return std::nullopt;
}

std::optional<QString> checkNewPassword(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("Password is required");
    // Five characters fail and six pass. The size is in UTF-16 units, and the message repeats the
    // number as fixed text.
    if (text.size() < kPasswordMinLength)
        return QStringLiteral("Password must be at least 6 characters");
    if (!passwordPattern().match(text).hasMatch())
        return QStringLiteral("Only letters, numbers, and basic special characters");
    return std::nullopt;
}

std::optional<QString> checkConfirmation(const QString &confirmation, const QString &password)
{
    if (confirmation.isEmpty())
        return QStringLiteral("Please confirm your password");
    // An exact comparison: case and spaces count.
    if (confirmation != password)
        return QStringLiteral("Passwords do not match");
    return std::nullopt;
}

// Keeps the order and never lengthens the text; CharacterFilter relies on this when it compares
// sizes to detect a change.
QString filterCharacters(const QString &text, FieldCharacters allowed)
{
    if (allowed == FieldCharacters::Any)
        return text;
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        // Any has already returned, so the second branch means NoWhitespace. A new enum value
        // would also land there unless handled before.
        const bool keep = allowed == FieldCharacters::UsernameOnly ? isUsernameCharacter(c) : !c.isSpace();
        if (keep)
            kept.append(c);
    }
    return kept;
}

} // namespace quenli::ui::auth
