#pragma once

#include "models/slash_command.h"
#include "models/user.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace quenli::ui::messages {

/// The channel composer completes mentions and slash commands; the
/// direct-message composer mentions only.
enum class CompletionMode { Channel, Direct };

/// Which popups are open: a popup is open exactly while its query is set,
/// the argument hint while its command is.
struct CompletionState {
    std::optional<QString> mentionQuery;
    std::optional<QString> slashQuery;
    std::optional<models::SlashCommand> hintCommand;

    bool operator==(const CompletionState &) const = default;
};

/// The trigger rules, run after every change of the text or the cursor
/// (`cursor`: where the selection started). `commands`: the server's
/// commands, empty while they load.
CompletionState completionAfterEdit(const CompletionState &current, const QString &text, int cursor,
    const QList<models::SlashCommand> &commands, CompletionMode mode);

/// One row of the mention popup.
struct MentionCandidate {
    QString username;
    QString displayName;
    std::optional<QString> avatarPath;

    bool operator==(const MentionCandidate &) const = default;
};

/// What the popups choose from, as the composer's holders hold it.
struct CompletionSources {
    /// The selected server's member rows, each with its "users" object.
    QList<QJsonObject> members;
    bool mayMentionEveryone = false;
    /// The signed-in user and the open conversation's friend, when cached.
    std::optional<models::User> me;
    std::optional<models::User> friendUser;
    /// The selected server's commands; none while they load or failed.
    std::optional<QList<models::SlashCommand>> commands;

    bool operator==(const CompletionSources &) const = default;
};

/// In a channel: "everyone" first when allowed and the word contains the
/// query, then the first 8 members whose user name or display name contains
/// it (case ignored), in the holder's order.
QList<MentionCandidate> channelMentionCandidates(
    const QString &query, const QList<QJsonObject> &members, bool mayMentionEveryone);
/// In a conversation: the signed-in user, then the friend, each when it matches.
QList<MentionCandidate> directMentionCandidates(
    const QString &query, const std::optional<models::User> &me, const std::optional<models::User> &friendUser);
QList<MentionCandidate> mentionCandidates(const QString &query, const CompletionSources &sources, CompletionMode mode);
/// The commands whose name begins with the query (case ignored), in list order.
QList<models::SlashCommand> slashCandidates(const QString &query, const QList<models::SlashCommand> &commands);

/// A text with its cursor, after an insertion.
struct TextWithCursor {
    QString text;
    int cursor = 0;

    bool operator==(const TextWithCursor &) const = default;
};
/// "@" + username + " " in place of the mention word the cursor is in (from
/// the last "@" before the cursor through the rest of the word and one space
/// after it); none without an "@" before the cursor.
std::optional<TextWithCursor> insertMention(const QString &text, int cursor, const QString &username);
/// "/" + name + " ", the cursor at its end.
TextWithCursor insertSlashCommand(const QString &name);

/// What a key pressed in a composer does.
enum class ComposerKey {
    /// Left to the input (Shift+Enter types a line break).
    Pass,
    Send,
    /// The slash popup closes, then the text is sent.
    CloseSlashAndSend,
    CompleteCommand,
    CloseSlash,
    CloseMention,
    CompleteMention,
};
struct ComposerKeyInputs {
    int key = 0;
    bool shift = false;
    CompletionState completion;
    std::optional<models::SlashCommand> highlightedCommand;
    bool mentionHighlighted = false;
    CompletionMode mode = CompletionMode::Channel;
};
/// The composers' key table, for key-down events of Enter (the main key),
/// Tab and Escape.
ComposerKey composerKeyFor(const ComposerKeyInputs &in);

} // namespace quenli::ui::messages
