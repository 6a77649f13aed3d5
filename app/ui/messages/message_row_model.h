#pragma once

#include "core/utc_time.h"
#include "models/attachment.h"
#include "models/message.h"
#include "models/message_reaction.h"
#include "utils/embed_data.h"
#include "utils/markup.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace quenli::providers {
class UserMap;
}

namespace quenli::ui::messages {

/// What the list needs of a channel or direct message.
struct RowMessage {
    QString id;
    /// The channel message's user, the direct message's sender.
    QString authorId;
    std::optional<QString> content;
    QList<models::Attachment> attachments;
    core::UtcTime createdAt;
    std::optional<QString> replyTo;
    bool pinned = false;

    bool operator==(const RowMessage &) const = default;
};

RowMessage rowMessageOf(const models::Message &message);
RowMessage rowMessageOf(const models::DirectMessage &message);

/// Whether a message continues the group of the one shown above it, and
/// whether the "New Messages" divider sits above it.
struct RowFlags {
    bool grouped = false;
    bool divider = false;

    bool operator==(const RowFlags &) const = default;
};

/// `above` is the message shown directly above `message`, if any;
/// `threshold` the conversation's new-messages time, if set.
RowFlags rowFlagsFor(const RowMessage *above, const RowMessage &message, const std::optional<core::UtcTime> &threshold);

/// One reaction chip: an emoji with its count.
struct ChipModel {
    QString emoji;
    int count = 0;
    /// The signed-in user is among those who reacted.
    bool mine = false;
    /// Who reacted, display names joined by ", ".
    QString tooltip;

    bool operator==(const ChipModel &) const = default;
};

/// Reactions grouped by emoji in the order each first appears.
QList<ChipModel> chipsFor(
    const QList<models::MessageReaction> &reactions, const providers::UserMap &users, const QString &ownId);

/// One piece of a message's content column, in order.
struct ContentPart {
    enum class Kind {
        /// Markup text.
        Text,
        /// A content block, drawn as its card.
        Embed,
        /// An invite reference, drawn as an invite card.
        Invite,
    };
    Kind kind = Kind::Text;
    /// The markup (Text), the block's short label (Embed) or the invite code (Invite).
    QString text;
    /// The styled pieces, mentions resolved: of the markup (Text) or of the
    /// block's description at the card's size (Embed).
    QList<utils::MarkupPiece> pieces;
    /// The block (Embed), held apart: most parts are text and stay small.
    std::shared_ptr<const utils::EmbedData> embed;

    bool operator==(const ContentPart &other) const
    {
        return kind == other.kind && text == other.text && pieces == other.pieces
            && (embed == other.embed || (embed && other.embed && *embed == *other.embed));
    }
};

/// The parts of a message text: text segments and content blocks in order,
/// each text with its first invite reference split off into a card; mentions
/// resolve against `usersByUsername`.
QList<ContentPart> contentPartsOf(const QString &content, const QHash<QString, models::User> &usersByUsername);

/// The text size of message rows.
inline constexpr double kMessageFontSize = 14;
/// The text size of an embed's description.
inline constexpr double kEmbedDescriptionSize = 13;

struct ReplyLine {
    QString author;
    /// The answered message's text; empty shows "Message deleted".
    QString text;

    bool operator==(const ReplyLine &) const = default;
};

/// What one message row shows.
struct MessageRowModel {
    QString id;
    QString authorId;
    /// The display name, or "Unknown" for an author not in the cache.
    QString authorName;
    std::optional<QString> avatarPath;
    bool bot = false;
    /// The author's role colour in the server; none draws the name in the accent.
    std::optional<QColor> nameColor;
    QString time;
    /// The header with avatar, name and time (not grouped, or pinned).
    bool full = true;
    bool grouped = false;
    bool divider = false;
    bool pinned = false;
    std::optional<ReplyLine> reply;
    QList<ContentPart> parts;
    QList<models::Attachment> attachments;
    QList<ChipModel> chips;
    /// The message text as stored (what "Copy Text" and editing start from).
    QString content;
    /// While the row is being edited: the height of the edit field that
    /// stands in place of the text and the attachments.
    std::optional<int> editorHeight;

    bool operator==(const MessageRowModel &) const = default;
};

/// Everything one row is computed from.
struct RowInputs {
    const RowMessage &message;
    RowFlags flags;
    const providers::UserMap &users;
    const QHash<QString, models::User> &usersByUsername;
    /// The message answered, when it is loaded.
    const RowMessage *replied = nullptr;
    const QList<models::MessageReaction> &reactions;
    QString ownId;
    std::optional<QColor> nameColor;
    QString time;
    std::optional<int> editorHeight;
};

MessageRowModel messageRowFor(const RowInputs &inputs);

/// The shown name of a cached user, or "Unknown".
QString authorNameIn(const providers::UserMap &users, const QString &userId);

} // namespace quenli::ui::messages
