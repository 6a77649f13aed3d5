/*
 * Turns an exception into a sentence for display through one ordered table of rules. The public
 * overloads sort the error into a group by its type and choose the text to search; firstRule then
 * walks kRules and takes the first row of that group that applies. A row with an empty result
 * falls back to the error's own text. The table is constant, so calls share no changing state.
 */
#include "utils/friendly_error.h"

#include "core/errors.h"

#include <QStringView>

#include <array>

namespace quenli::utils {
namespace {

// Rows are matched only within their own group, so one fragment can mean different things: "not
// found" is a missing item for Database and a missing file for Storage.
enum class Group { Auth, Database, Storage, Other };

// Network failures that count as a row's fragment without carrying its text.
enum class Kinds { None, Unreachable, Timeout };

// Row order carries meaning, because the first row that applies wins. A narrower row has to stand
// above a wider one: "LiveKit" with "connect" comes before "LiveKit" alone, and each group's row
// without fragments comes last.
struct Rule {
    Group group;
    /// The row applies when any fragment occurs; a row without fragments always applies.
    std::array<QStringView, 3> any;
    /// When set, one of these must occur as well.
    std::array<QStringView, 2> alsoAny;
    Kinds kinds;
    /// Empty: the message itself (auth), or the cleaned-up text form (other).
    QStringView result;
};

// Auth, database and storage messages are lower-cased before the search; the
// text form of any other error is searched as it is.
constexpr Rule kRules[] = {
    { Group::Auth, { u"invalid login credentials", u"invalid_credentials" }, {}, Kinds::None,
        u"Incorrect username/email or password." },
    { Group::Auth, { u"email not confirmed" }, {}, Kinds::None, u"Please confirm your email before logging in." },
    { Group::Auth, { u"user already registered", u"already been registered" }, {}, Kinds::None,
        u"An account with this email already exists." },
    // The service's only answer when the profile row cannot be made: with the
    // user name checked by the form, it was taken.
    { Group::Auth, { u"database error saving new user" }, {}, Kinds::None,
        u"This username is already taken. Please choose another one." },
    { Group::Auth, { u"email rate limit" }, {}, Kinds::None,
        u"Too many attempts. Please wait a moment and try again." },
    { Group::Auth, { u"weak password", u"password" }, {}, Kinds::None, {} },
    { Group::Auth, { u"session expired", u"refresh_token" }, {}, Kinds::None,
        u"Your session has expired. Please log in again." },
    { Group::Auth, {}, {}, Kinds::None, {} },

    { Group::Database, { u"row-level security", u"rls" }, {}, Kinds::None, u"You don't have permission to do that." },
    { Group::Database, { u"duplicate key", u"unique constraint" }, {}, Kinds::None, u"This already exists." },
    { Group::Database, { u"foreign key", u"not found" }, {}, Kinds::None,
        u"The item you're looking for no longer exists." },
    { Group::Database, { u"check constraint" }, {}, Kinds::None,
        u"Invalid input. Please check your entry and try again." },
    { Group::Database, { u"too large", u"payload" }, {}, Kinds::None,
        u"That content is too large. Try a smaller file or shorter message." },
    { Group::Database, {}, {}, Kinds::None, u"Something went wrong. Please try again." },

    { Group::Storage, { u"too large", u"payload", u"size" }, {}, Kinds::None,
        u"File is too large. Please choose a smaller file." },
    { Group::Storage, { u"not found" }, {}, Kinds::None, u"File not found. It may have been deleted." },
    { Group::Storage, { u"permission", u"unauthorized", u"policy" }, {}, Kinds::None,
        u"You don't have permission to upload here." },
    { Group::Storage, {}, {}, Kinds::None, u"File upload failed. Please try again." },

    { Group::Other, { u"Connection refused", u"Network is unreachable", u"Failed host lookup" }, {}, Kinds::Unreachable,
        u"No internet connection. Please check your network." },
    { Group::Other, { u"timed out" }, {}, Kinds::Timeout, u"Request timed out. Please try again." },
    { Group::Other, { u"User not found" }, {}, Kinds::None, u"User not found. Check the username and try again." },
    { Group::Other, { u"Cannot send friend request to yourself" }, {}, Kinds::None,
        u"You can't add yourself as a friend." },
    { Group::Other, { u"already friends", u"already exists" }, {}, Kinds::None, u"A friend request already exists." },
    { Group::Other, { u"LiveKit", u"livekit" }, { u"connect", u"Connect" }, Kinds::None,
        u"Could not connect to voice. Please try again." },
    { Group::Other, { u"LiveKit", u"livekit" }, {}, Kinds::None, u"Voice error. Please reconnect." },
    { Group::Other, { u"permission", u"Permission" }, { u"microphone", u"Microphone" }, Kinds::None,
        u"Microphone permission denied. Check your device settings." },
    { Group::Other, { u"permission", u"Permission" }, { u"camera", u"Camera" }, Kinds::None,
        u"Camera permission denied. Check your device settings." },
    { Group::Other, { u"permission", u"Permission" }, {}, Kinds::None,
        u"Permission denied. Check your device settings." },
    { Group::Other, {}, {}, Kinds::None, {} },
};

constexpr qsizetype kMaxLength = 120;

// Empty entries are the unused slots of the fixed-size arrays. They are skipped, since a search
// for an empty view would succeed in any text. A list with no set entry returns true, which is
// what makes the closing rows and the rows without alsoAny work.
bool containsAny(QStringView text, const auto &fragments)
{
    bool anySet = false;
    for (QStringView fragment : fragments) {
        if (fragment.isEmpty())
            continue;
        anySet = true;
        if (text.contains(fragment))
            return true;
    }
    return !anySet;
}

bool applies(const Rule &rule, QStringView text, Kinds kinds)
{
    // A matching kind stands in for both fragment lists, so a timeout gets its sentence even when
    // its text does not say "timed out". The None test keeps errors without a kind from matching
    // the rows that have none.
    const bool byKind = rule.kinds != Kinds::None && rule.kinds == kinds;
    return (byKind || containsAny(text, rule.any)) && (byKind || containsAny(text, rule.alsoAny));
}

// The returned reference points into the static table, so it stays valid after the searched text
// is gone.
const Rule &firstRule(Group group, QStringView text, Kinds kinds)
{
    for (const Rule &rule : kRules) {
        if (rule.group == group && applies(rule, text, kinds))
            return rule;
    }
    // A new group without such a closing row would make this point reachable, which is undefined
    // behaviour.
    Q_UNREACHABLE(); // every group ends with a row that always applies
}

QString cleanedTextForm(QString text)
{
    if (text.startsWith(u"Exception: "))
        text.remove(0, 11);
    if (text.size() <= kMaxLength)
        return text;
    // Three units are kept for the dots: 117 + 3 = 120. If the unit at index 116 is a high
    // surrogate, the cut moves to 116 and the result is 119 units long.
    qsizetype cut = kMaxLength - 3;
    if (text.at(cut - 1).isHighSurrogate())
        --cut; // never leave half a character behind
    return text.left(cut) + QStringLiteral("...");
}

QString byGroup(Group group, const QString &message)
{
    // The search runs on a lower-cased copy, so fragments in these three groups must be written in
    // lower case; a row without a result still returns the message in its original case.
    const Rule &rule = firstRule(group, message.toLower(), Kinds::None);
    return rule.result.isEmpty() ? message : rule.result.toString();
}

Kinds networkKinds(const std::exception &error)
{
    // An error that is not a NetworkError yields None and is then matched by its text alone.
    const auto *network = dynamic_cast<const core::NetworkError *>(&error);
    if (!network)
        return Kinds::None;
    switch (network->kind()) {
    case core::NetworkError::Kind::Socket:
    case core::NetworkError::Kind::Tls:
        return Kinds::Unreachable;
    case core::NetworkError::Kind::Timeout:
        return Kinds::Timeout;
    case core::NetworkError::Kind::Other:
        break;
    }
    return Kinds::None;
}

QString other(const QString &textForm, Kinds kinds)
{
    const Rule &rule = firstRule(Group::Other, textForm, kinds);
    return rule.result.isEmpty() ? cleanedTextForm(textForm) : rule.result.toString();
}

} // namespace

QString friendlyError(const std::exception &error)
{
    if (const auto *auth = dynamic_cast<const core::AuthError *>(&error))
        return byGroup(Group::Auth, auth->message());
    if (const auto *database = dynamic_cast<const core::PostgrestError *>(&error))
        return byGroup(Group::Database, database->message());
    if (const auto *storage = dynamic_cast<const core::StorageError *>(&error))
        return byGroup(Group::Storage, storage->message());
    // The network kind is looked up only on this path; the three backend types above have already
    // returned with their own groups.
    if (const auto *own = dynamic_cast<const core::QuenliError *>(&error))
        return other(own->textForm(), networkKinds(error));
    return other(QString::fromLocal8Bit(error.what()), Kinds::None);
}

QString friendlyError(std::exception_ptr error)
{
    // Rethrowing a null exception_ptr is undefined, so it is answered before the try block.
    if (!error)
        return other(core::describeException(error), Kinds::None);
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        // Picks the overload for std::exception, which sorts by the dynamic type; the reference
        // keeps the object from being sliced.
        return friendlyError(e);
    } catch (...) {
        return other(core::describeException(error), Kinds::None);
    }
}

} // namespace quenli::utils
