/*
 * Checks the text rules and character filters of the authentication forms without any widget. Each
 * table row names a rule, an input and the expected message, and `apply` turns the rule's
 * enumerator into the matching check function. An empty expected message stands for valid input.
 * The filter table works the same way, with the characters that must remain as the expected
 * result.
 */
#include "tst_auth_rules.h"

#include "ui/auth/auth_rules.h"

#include <QTest>

using namespace quenli::ui::auth;

namespace {

// Lets one table cover all six checks; a new check needs an enumerator here and a case in `apply`.
enum class Rule { Identifier, LoginPassword, Email, Username, NewPassword, Confirmation };

// Only the confirmation check takes a second text; for the other rules `other` is ignored.
std::optional<QString> apply(Rule rule, const QString &text, const QString &other)
{
    switch (rule) {
    case Rule::Identifier:
        return checkIdentifier(text);
    case Rule::LoginPassword:
        return checkLoginPassword(text);
    case Rule::Email:
        return checkEmail(text);
    case Rule::Username:
        return checkUsername(text);
    case Rule::NewPassword:
        return checkNewPassword(text);
    case Rule::Confirmation:
        return checkConfirmation(text, other);
    }
    // Reached only by a value outside the enumerators, since each of them returns above; it gives
    // every path a result.
    return std::nullopt;
}

} // namespace

// Needed for `Rule` to be a test column and to be fetched again. The macro specializes a Qt
// template, so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Rule)

void TestAuthRules::rules_data()
{
    QTest::addColumn<Rule>("rule");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("other");
    QTest::addColumn<QString>("message"); // empty: valid

    // A null string, used both as the expected message of valid input and as filler for the unused
    // second text.
    const QString valid;
    const QString badEmail = u"Enter a valid email address"_qs;
    const QString badChars = u"Only letters, numbers, and basic special characters"_qs;
    QTest::newRow("identifier empty") << Rule::Identifier << u""_qs << valid << u"Username or email is required"_qs;
    QTest::newRow("identifier spaces") << Rule::Identifier << u"   "_qs << valid << u"Username or email is required"_qs;
    // Surrounding spaces are accepted here, while the row above shows that spaces alone count as
    // empty.
    QTest::newRow("identifier name") << Rule::Identifier << u" ann "_qs << valid << valid;
    QTest::newRow("login password empty") << Rule::LoginPassword << u""_qs << valid << u"Password is required"_qs;
    // Signing in sets no minimum length; the six-character minimum applies only when a password is
    // chosen.
    QTest::newRow("login password short") << Rule::LoginPassword << u"x"_qs << valid << valid;

    QTest::newRow("email empty") << Rule::Email << u"  "_qs << valid << u"Email is required"_qs;
    // The domain needs at least one dot, so a bare host name is refused.
    QTest::newRow("email no dot after at") << Rule::Email << u"ann@localhost"_qs << valid << badEmail;
    QTest::newRow("email one dot") << Rule::Email << u"ann@example.com"_qs << valid << valid;
    QTest::newRow("email trimmed") << Rule::Email << u" ann@example.com "_qs << valid << valid;
    QTest::newRow("email special local part") << Rule::Email << u"a.b+c!`{|}~@mail.example.org"_qs << valid << valid;
    QTest::newRow("email no local part") << Rule::Email << u"@example.com"_qs << valid << badEmail;
    QTest::newRow("email label ends with hyphen") << Rule::Email << u"ann@ex-.com"_qs << valid << badEmail;
    QTest::newRow("email empty label") << Rule::Email << u"ann@example..com"_qs << valid << badEmail;
    // These two rows fix the limit of a domain label: 63 characters pass and 64 fail, as in DNS.
    QTest::newRow("email label of 63") << Rule::Email << u"a@"_qs + QString(63, u'b') + u".io"_qs << valid << valid;
    QTest::newRow("email label of 64") << Rule::Email << u"a@"_qs + QString(64, u'b') + u".io"_qs << valid << badEmail;
    QTest::newRow("email space inside") << Rule::Email << u"an n@example.com"_qs << valid << badEmail;

    QTest::newRow("username empty") << Rule::Username << u" "_qs << valid << u"Username is required"_qs;
    // The limit is inclusive: 25 characters pass and 26 fail.
    QTest::newRow("username 25") << Rule::Username << QString(25, u'a') << valid << valid;
    QTest::newRow("username 26") << Rule::Username << QString(26, u'a') << valid
                                 << u"Username must be 25 characters or less"_qs;
    QTest::newRow("username dashes") << Rule::Username << u"Ann_B-2"_qs << valid << valid;
    QTest::newRow("username dot") << Rule::Username << u"ann.b"_qs << valid
                                  << u"Only letters, numbers, underscores, and dashes"_qs;
    // Letters means ASCII letters; an accented one is refused with the same message as a dot.
    QTest::newRow("username accent") << Rule::Username << u"anné"_qs << valid
                                     << u"Only letters, numbers, underscores, and dashes"_qs;

    QTest::newRow("password empty") << Rule::NewPassword << u""_qs << valid << u"Password is required"_qs;
    // The minimum is inclusive too: five characters fail and six pass.
    QTest::newRow("password 5") << Rule::NewPassword << u"abcde"_qs << valid
                                << u"Password must be at least 6 characters"_qs;
    QTest::newRow("password 6") << Rule::NewPassword << u"abcdef"_qs << valid << valid;
    // After C++ escaping the text holds one backslash and one double quote, along with the other
    // accepted symbols.
    QTest::newRow("password every special")
        << Rule::NewPassword << u"aA1@!#$%^&*()_+-=[]{};:,.<>?/\\|~`\"'"_qs << valid << valid;
    // Six characters long, so the length rule is met and only the character rule can refuse it.
    QTest::newRow("password non-ascii letter") << Rule::NewPassword << u"abcdeé"_qs << valid << badChars;
    QTest::newRow("password space") << Rule::NewPassword << u"abc def"_qs << valid << badChars;

    // An empty confirmation has its own message, although it also differs from the password.
    QTest::newRow("confirmation empty") << Rule::Confirmation << u""_qs << u"secret1"_qs
                                        << u"Please confirm your password"_qs;
    QTest::newRow("confirmation case") << Rule::Confirmation << u"Secret1"_qs << u"secret1"_qs
                                       << u"Passwords do not match"_qs;
    QTest::newRow("confirmation equal") << Rule::Confirmation << u"secret1"_qs << u"secret1"_qs << valid;
}

void TestAuthRules::rules()
{
    QFETCH(Rule, rule);
    QFETCH(QString, text);
    QFETCH(QString, other);
    QFETCH(QString, message);
    // `nullopt`, the answer for valid input, becomes an empty string to match the empty message
    // column.
    QCOMPARE(apply(rule, text, other).value_or(QString()), message);
}

void TestAuthRules::filters_data()
{
    // The enum travels as an `int`, which Qt already knows as a column type, and is cast back in
    // the test.
    QTest::addColumn<int>("allowed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kept");
    QTest::newRow("password spaces and tabs") << int(FieldCharacters::NoWhitespace) << u" a b\tc\n"_qs << u"abc"_qs;
    // The filter is looser than the rule for new passwords: it keeps `é`, which `checkNewPassword`
    // then refuses.
    QTest::newRow("password keeps symbols") << int(FieldCharacters::NoWhitespace) << u"é!€"_qs << u"é!€"_qs;
    // The space, the dot, `é` and `!` are dropped, while the underscore and the dash stay, leaving
    // `ann_b-9`.
    QTest::newRow("username") << int(FieldCharacters::UsernameOnly) << u"an n.é_b-9!"_qs << u"ann_b-9"_qs;
    QTest::newRow("any") << int(FieldCharacters::Any) << u" a b "_qs << u" a b "_qs;
}

void TestAuthRules::filters()
{
    QFETCH(int, allowed);
    QFETCH(QString, text);
    QFETCH(QString, kept);
    QCOMPARE(filterCharacters(text, FieldCharacters(allowed)), kept);
}
