/*
 * Computes what a message row shows from the message, the one above it, the cached users and the
 * reactions, without any widget or painting. rowMessageOf first reduces channel and direct
 * messages to one common form. rowFlagsFor then compares a message with its neighbour, and its
 * result travels in RowInputs to messageRowFor, which splits the text into parts, groups the
 * reactions into chips and fills in the rest. The functions keep no state of their own between
 * calls.
 */
#include "ui/messages/message_row_model.h"

#include "providers/user_map.h"
#include "utils/content_segments.h"
#include "utils/invite_reference.h"

namespace quenli::ui::messages {

namespace {

// Reads both message types by their shared field names. The author's id is named differently in
// each, so the caller passes it. An absent attachment list becomes an empty one, and of the pin
// time only its presence is kept.
template <class M> RowMessage commonRow(const M &message, const QString &authorId)
{
    RowMessage row;
    row.id = message.id;
    row.authorId = authorId;
    row.content = message.content;
    row.attachments = message.attachments.value_or(QList<models::Attachment>());
    row.createdAt = message.createdAt;
    row.replyTo = message.replyTo;
    row.pinned = message.pinnedAt.has_value();
    return row;
}

// Whole minutes between two times, truncated towards zero.
qint64 wholeMinutes(core::UtcTime from, core::UtcTime to)
{
    return (to.microseconds() - from.microseconds()) / 60'000'000;
}

ContentPart textPart(const QString &text, const QHash<QString, models::User> &usersByUsername)
{
    QList<utils::MarkupPiece> pieces = utils::parseMarkup(text, usersByUsername, kMessageFontSize);
    // Every shown message holds its pieces: no room left over from growing.
    pieces.squeeze();
    return { ContentPart::Kind::Text, text, std::move(pieces), {} };
}

// The card follows the remaining text wherever the code stood in it: words, code, more words give
// one text part, then the invite. A text that is nothing but the invite yields only the card.
void appendTextPart(QList<ContentPart> &parts, const QString &text, const QHash<QString, models::User> &users)
{
    const std::optional<QString> code = utils::extractInviteCode(text);
    if (!code) {
        parts.append(textPart(text, users));
        return;
    }
    const QString rest = utils::stripInviteCode(text);
    if (!rest.isEmpty())
        parts.append(textPart(rest, users));
    parts.append({ ContentPart::Kind::Invite, *code, {}, {} });
}

// A block's short label, for descriptions of the row.
QString blockLabel(const utils::EmbedData &data)
{
    // A command "roll" gives "used /roll"; without a name it reads "used /command". The other
    // types use their title, or an empty label.
    switch (data.type) {
    case utils::EmbedType::SlashCommand:
        return QStringLiteral("used /") + data.command.value_or(QStringLiteral("command"));
    case utils::EmbedType::UserCard:
    case utils::EmbedType::BotEmbed:
        break;
    }
    return data.title.value_or(QString());
}

} // namespace

RowMessage rowMessageOf(const models::Message &message)
{
    return commonRow(message, message.userId);
}

RowMessage rowMessageOf(const models::DirectMessage &message)
{
    return commonRow(message, message.senderId);
}

// The divider is settled first because a row under it must not be grouped. With a threshold of
// 12:00 and one author writing at 11:58, 12:01 and 12:03, the 12:01 row gets the divider and
// starts a new group, and the 12:03 row joins it.
RowFlags rowFlagsFor(const RowMessage *above, const RowMessage &message, const std::optional<core::UtcTime> &threshold)
{
    RowFlags flags;
    // Strictly later: a message created exactly at the threshold does not count as new.
    const bool afterThreshold = threshold && message.createdAt > *threshold;
    // False when nothing is above, so the very first row can carry the divider.
    const bool aboveAfterThreshold = above && threshold && above->createdAt > *threshold;
    flags.divider = afterThreshold && !aboveAfterThreshold;
    // A gap of 4:59 counts as 4 minutes and groups; 5:00 does not. Only the row directly above is
    // compared, so messages at 10:00, 10:04 and 10:08 form one group.
    flags.grouped = above && above->authorId == message.authorId
        && wholeMinutes(above->createdAt, message.createdAt) < 5 && !flags.divider;
    return flags;
}

QString authorNameIn(const providers::UserMap &users, const QString &userId)
{
    const auto user = users.value(userId);
    // A cached user with an empty display name is treated like one who is not cached.
    if (!user || user->displayName.isEmpty())
        return QStringLiteral("Unknown");
    return user->displayName;
}

QList<ChipModel> chipsFor(
    const QList<models::MessageReaction> &reactions, const providers::UserMap &users, const QString &ownId)
{
    QList<ChipModel> chips;
    // Maps an emoji to its position in chips. A position stays valid when the list grows, which a
    // pointer to a chip would not.
    QHash<QString, qsizetype> at;
    for (const models::MessageReaction &reaction : reactions) {
        auto found = at.constFind(reaction.emoji);
        if (found == at.cend()) {
            // The size is read before the append, so it is the index the new chip is about to get.
            found = at.insert(reaction.emoji, chips.size());
            chips.append({ reaction.emoji, 0, false, {} });
        }
        ChipModel &chip = chips[*found];
        ++chip.count;
        // With an empty own id no chip is marked, even if a reaction had an empty user id.
        chip.mine = chip.mine || (!ownId.isEmpty() && reaction.userId == ownId);
        if (!chip.tooltip.isEmpty())
            chip.tooltip += QStringLiteral(", ");
        chip.tooltip += authorNameIn(users, reaction.userId);
    }
    return chips;
}

QList<ContentPart> contentPartsOf(const QString &content, const QHash<QString, models::User> &usersByUsername)
{
    QList<ContentPart> parts;
    if (content.isEmpty())
        return parts;
    if (!utils::hasEmbedBlocks(content)) {
        appendTextPart(parts, content, usersByUsername);
        parts.squeeze();
        return parts;
    }
    for (const utils::ContentSegment &segment : utils::parseContentSegments(content)) {
        if (const auto *text = std::get_if<utils::TextSegment>(&segment)) {
            appendTextPart(parts, text->text, usersByUsername);
            continue;
        }
        // Relies on a segment being either text or an embed; std::get throws for anything else.
        const utils::EmbedData &data = std::get<utils::EmbedSegment>(segment).data;
        // The part holds its own copy of the block, which copies of the part then share.
        ContentPart part { ContentPart::Kind::Embed, blockLabel(data), {},
            std::make_shared<const utils::EmbedData>(data) };
        if (data.description) {
            part.pieces = utils::parseMarkup(*data.description, usersByUsername, kEmbedDescriptionSize);
            part.pieces.squeeze();
        }
        parts.append(std::move(part));
    }
    parts.squeeze();
    return parts;
}

MessageRowModel messageRowFor(const RowInputs &inputs)
{
    const RowMessage &message = inputs.message;
    MessageRowModel row;
    row.id = message.id;
    row.authorId = message.authorId;
    row.authorName = authorNameIn(inputs.users, message.authorId);
    // For an author not in the cache the avatar path stays unset and the bot flag false.
    if (const auto author = inputs.users.value(message.authorId)) {
        row.avatarPath = author->avatarPath;
        row.bot = author->isBot;
    }
    row.nameColor = inputs.nameColor;
    row.time = inputs.time;
    row.grouped = inputs.flags.grouped;
    row.divider = inputs.flags.divider;
    row.pinned = message.pinned;
    row.full = !row.grouped || row.pinned;
    // The reply line appears even when the answered message is not loaded; it then has "Unknown"
    // as author and an empty text.
    if (message.replyTo) {
        ReplyLine reply;
        reply.author
            = inputs.replied ? authorNameIn(inputs.users, inputs.replied->authorId) : QStringLiteral("Unknown");
        reply.text = inputs.replied ? inputs.replied->content.value_or(QString()) : QString();
        row.reply = reply;
    }
    row.parts = contentPartsOf(message.content.value_or(QString()), inputs.usersByUsername);
    row.attachments = message.attachments;
    row.chips = chipsFor(inputs.reactions, inputs.users, inputs.ownId);
    row.content = message.content.value_or(QString());
    row.editorHeight = inputs.editorHeight;
    return row;
}

} // namespace quenli::ui::messages
