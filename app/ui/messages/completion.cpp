/*
 * Decides what the composer's popups hold and what its keys do, as free functions that keep no
 * state of their own. An edit goes through completionAfterEdit, which turns the text before the
 * cursor into queries. The candidate functions turn a query into rows, and the insert functions
 * turn a chosen row into new text with a cursor. composerKeyFor reads the same CompletionState and
 * only names the action, which the caller has to carry out.
 */
#include "ui/messages/completion.h"

#include <QJsonValue>

#include <algorithm>

namespace quenli::ui::messages {

namespace {

// Counts matching members only. "everyone" comes on top of it, so a channel list can reach 9 rows.
constexpr int kMemberRows = 8;

// A missing, null or non-string value gives a null QString, so callers can search the result
// without checking the JSON type.
QString textOf(const QJsonObject &object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

// ASCII only: insertMention stops replacing at the first character outside this set, an accented
// letter included.
bool isWordCharacter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
}

} // namespace

// Slash rules run before mention rules, and a slash match returns early, so the two queries are
// not both set in a channel. Fields that a branch leaves alone carry over from `current`; in
// Direct mode that goes for slashQuery and hintCommand.
CompletionState completionAfterEdit(const CompletionState &current, const QString &text, int cursor,
    const QList<models::SlashCommand> &commands, CompletionMode mode)
{
    CompletionState next = current;
    if (cursor < 0 || cursor > text.size()) {
        next.mentionQuery.reset();
        next.slashQuery.reset();
        return next;
    }
    const QString before = text.left(cursor);
    if (mode == CompletionMode::Channel) {
        if (before.startsWith(u'/') && !before.contains(u'\n')) {
            // No space yet means the name is still being typed. A lone "/" sets an empty query,
            // which is still an open popup and matches every command.
            if (!before.contains(u' ')) {
                next.slashQuery = before.mid(1);
                next.hintCommand.reset();
                next.mentionQuery.reset();
                return next;
            }
            next.slashQuery.reset();
            // For "/roll 2d6" the space is at 5, so mid(1, 4) gives "roll". The lookup below is
            // exact in case, unlike slashCandidates.
            const QString name = before.mid(1, before.indexOf(u' ') - 1);
            const auto found = std::find_if(commands.cbegin(), commands.cend(),
                [&](const models::SlashCommand &command) { return command.command == name; });
            if (found != commands.cend() && found->argsHint) {
                if (!next.hintCommand || next.hintCommand->command != name)
                    next.hintCommand = *found;
                // While a hint is shown, an "@" in the arguments opens no mention popup. Commands
                // that are unknown or have no hint go on to the mention rules.
                next.mentionQuery.reset();
                return next;
            }
        } else {
            next.slashQuery.reset();
        }
        next.hintCommand.reset();
    }
    const qsizetype at = before.lastIndexOf(u'@');
    if (at >= 0) {
        const QString query = before.mid(at + 1);
        if (!query.contains(u' ') && !query.contains(u'\n')) {
            next.mentionQuery = query;
            return next;
        }
    }
    next.mentionQuery.reset();
    return next;
}

QList<MentionCandidate> channelMentionCandidates(
    const QString &query, const QList<QJsonObject> &members, bool mayMentionEveryone)
{
    const QString q = query.toLower();
    QList<MentionCandidate> candidates;
    if (mayMentionEveryone && QStringLiteral("everyone").contains(q))
        candidates.append({ QStringLiteral("everyone"), QStringLiteral("Everyone"), std::nullopt });
    int taken = 0;
    for (const QJsonObject &member : members) {
        if (taken == kMemberRows)
            break;
        const QJsonObject user = member.value(QLatin1String("users")).toObject();
        const QString username = textOf(user, QLatin1String("username"));
        const QJsonValue display = user.value(QLatin1String("display_name"));
        const QString displayName = textOf(user, QLatin1String("display_name"));
        if (!username.toLower().contains(q) && !displayName.toLower().contains(q))
            continue;
        // Counted after the match test, so members that don't match use up none of the limit.
        ++taken;
        const QJsonValue avatar = user.value(QLatin1String("avatar_path"));
        // The user name stands in only when display_name is not a string; an empty string is kept
        // as it is.
        candidates.append({ username, display.isString() ? displayName : username,
            avatar.isString() ? std::optional(avatar.toString()) : std::nullopt });
    }
    return candidates;
}

QList<MentionCandidate> directMentionCandidates(
    const QString &query, const std::optional<models::User> &me, const std::optional<models::User> &friendUser)
{
    const QString q = query.toLower();
    QList<MentionCandidate> candidates;
    // Pointers let the loop visit both optionals in row order without copying the users.
    for (const auto *user : { &me, &friendUser }) {
        if (!*user)
            continue;
        const models::User &u = **user;
        if (u.username.toLower().contains(q) || u.displayName.toLower().contains(q))
            candidates.append({ u.username, u.displayName, u.avatarPath });
    }
    return candidates;
}

QList<MentionCandidate> mentionCandidates(const QString &query, const CompletionSources &sources, CompletionMode mode)
{
    return mode == CompletionMode::Channel
        ? channelMentionCandidates(query, sources.members, sources.mayMentionEveryone)
        : directMentionCandidates(query, sources.me, sources.friendUser);
}

QList<models::SlashCommand> slashCandidates(const QString &query, const QList<models::SlashCommand> &commands)
{
    const QString q = query.toLower();
    QList<models::SlashCommand> matching;
    for (const models::SlashCommand &command : commands) {
        if (command.command.toLower().startsWith(q))
            matching.append(command);
    }
    return matching;
}

// With "hi @an there", cursor 6 and "anna", the "@" is at 3 and the end moves to 7, past the
// space. The result is "hi @anna there" with the cursor at 9, before "there".
std::optional<TextWithCursor> insertMention(const QString &text, int cursor, const QString &username)
{
    cursor = std::clamp(cursor, 0, int(text.size()));
    const qsizetype at = text.left(cursor).lastIndexOf(u'@');
    if (at < 0)
        return std::nullopt;
    qsizetype end = cursor;
    while (end < text.size() && isWordCharacter(text.at(end)))
        ++end;
    // The mention brings its own trailing space, so an existing one is replaced to avoid a double
    // space.
    if (end < text.size() && text.at(end) == u' ')
        ++end;
    const QString mention = u'@' + username + u' ';
    QString next = text;
    next.replace(at, end - at, mention);
    return TextWithCursor { next, int(at + mention.size()) };
}

TextWithCursor insertSlashCommand(const QString &name)
{
    const QString text = u'/' + name + u' ';
    return { text, int(text.size()) };
}

ComposerKey composerKeyFor(const ComposerKeyInputs &in)
{
    // A slash query left in the state has no effect on keys in Direct mode.
    const bool slashOpen = in.mode == CompletionMode::Channel && in.completion.slashQuery.has_value();
    const bool mentionOpen = in.completion.mentionQuery.has_value();
    switch (in.key) {
    case Qt::Key_Return:
        if (in.shift)
            return ComposerKey::Pass;
        if (slashOpen) {
            if (!in.highlightedCommand)
                return ComposerKey::CloseSlash;
            // With "roll" highlighted, the query "ROLL" closes and sends, while "ro" only
            // completes the name.
            return in.completion.slashQuery->compare(in.highlightedCommand->command, Qt::CaseInsensitive) == 0
                ? ComposerKey::CloseSlashAndSend
                : ComposerKey::CompleteCommand;
        }
        // Enter dismisses an open mention popup without inserting; Tab is the key that inserts.
        return mentionOpen ? ComposerKey::CloseMention : ComposerKey::Send;
    case Qt::Key_Tab:
        if (slashOpen && in.highlightedCommand)
            return ComposerKey::CompleteCommand;
        if (mentionOpen && in.mentionHighlighted)
            return ComposerKey::CompleteMention;
        return ComposerKey::Pass;
    case Qt::Key_Escape:
        if (slashOpen)
            return ComposerKey::CloseSlash;
        return mentionOpen ? ComposerKey::CloseMention : ComposerKey::Pass;
    default:
        return ComposerKey::Pass;
    }
}

} // namespace quenli::ui::messages
