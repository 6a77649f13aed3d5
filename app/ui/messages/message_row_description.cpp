/*
 * Turns one row of the message list into a nested map of strings, flags, sizes and lists.
 * describeRow reads two sources: the row model for what the message says, and the delegate's
 * layout for what was placed, such as card sizes and hit targets. The small name functions turn
 * enum values into fixed words, and describeEmbed and describeInvite each flatten one card. The
 * layout may be absent; the lists taken from it are then present but empty, so the keys of a
 * message row do not depend on it.
 */
#include "ui/messages/message_delegate.h"
#include "ui/messages/message_list_model.h"
#include "ui/messages/message_list_view.h"

// What a row shows, as plain values: the test and accessibility surface of the list.

namespace quenli::ui::messages {

namespace {

// Text leaves the switch and shares the last return with any value outside the enum. Without a
// default label, a compiler that checks switches can point out an enumerator added later; the
// three functions below are built the same way.
QString kindName(ContentPart::Kind kind)
{
    switch (kind) {
    case ContentPart::Kind::Embed:
        return QStringLiteral("embed");
    case ContentPart::Kind::Invite:
        return QStringLiteral("invite");
    case ContentPart::Kind::Text:
        break;
    }
    return QStringLiteral("text");
}

QString stateName(AttachmentShown::State state)
{
    switch (state) {
    case AttachmentShown::State::Image:
        return QStringLiteral("image");
    case AttachmentShown::State::Failed:
        return QStringLiteral("failed");
    case AttachmentShown::State::Placeholder:
        break;
    }
    return QStringLiteral("placeholder");
}

QString embedTypeName(utils::EmbedType type)
{
    switch (type) {
    case utils::EmbedType::SlashCommand:
        return QStringLiteral("slash");
    case utils::EmbedType::UserCard:
        return QStringLiteral("card");
    case utils::EmbedType::BotEmbed:
        break;
    }
    return QStringLiteral("embed");
}

// Called only for a card that has an image; describeEmbed writes "none" itself otherwise, so that
// word covers both cases.
QString imageStateName(EmbedImageShown::State state)
{
    switch (state) {
    case EmbedImageShown::State::Loading:
        return QStringLiteral("loading");
    case EmbedImageShown::State::Image:
        return QStringLiteral("image");
    case EmbedImageShown::State::None:
        break;
    }
    return QStringLiteral("none");
}

// A title, description or footer the card lacks becomes an empty string under its usual key, so a
// reader can look up each key without testing for it, but cannot tell absent from empty.
QVariantMap describeEmbed(const EmbedCardLayout &card)
{
    QVariantMap item;
    item.insert(QStringLiteral("type"), embedTypeName(card.type));
    // Rounded to whole pixels: 300.6 by 80.2 is reported as 301 by 80.
    item.insert(QStringLiteral("size"), card.rect.size().toSize());
    item.insert(QStringLiteral("color"), card.color.name());
    item.insert(QStringLiteral("title"), card.title ? card.title->text : QString());
    item.insert(QStringLiteral("description"), card.description ? card.description->toPlainText() : QString());
    // Each field becomes one string: name "Level" with value "12" gives "Level=12".
    QStringList fields;
    for (const EmbedCardLayout::Field &field : card.fields)
        fields.append(field.name.text + QLatin1Char('=') + field.value.text);
    item.insert(QStringLiteral("fields"), fields);
    item.insert(QStringLiteral("image"), card.image ? imageStateName(card.imageShown.state) : QStringLiteral("none"));
    item.insert(QStringLiteral("footer"), card.footer ? card.footer->text : QString());
    // One string per laid-out piece, not joined, so the reader also sees where the text was split.
    QStringList pieces;
    for (const EmbedCardLayout::Piece &piece : card.pieces)
        pieces.append(piece.piece.text);
    item.insert(QStringLiteral("pieces"), pieces);
    return item;
}

QVariantMap describeInvite(const InviteCardLayout &layout)
{
    const InviteCardModel &card = layout.card;
    QVariantMap item;
    item.insert(QStringLiteral("code"), card.code);
    // Stays "invite" unless the card is loading or missing.
    QString state = QStringLiteral("invite");
    if (card.state == InviteCardModel::State::Loading)
        state = QStringLiteral("loading");
    else if (card.state == InviteCardModel::State::Missing)
        state = QStringLiteral("missing");
    item.insert(QStringLiteral("state"), state);
    item.insert(QStringLiteral("name"), card.serverName);
    item.insert(QStringLiteral("initial"), card.initial);
    item.insert(QStringLiteral("members"), card.members);
    item.insert(QStringLiteral("text"), card.text);
    // Stays empty unless the card shows an actual invite. The words differ in case ("joining"
    // against "Join" and "Joined"), so a comparison must match them exactly.
    QString button;
    if (card.state == InviteCardModel::State::Invite) {
        switch (card.button) {
        case InviteCardModel::Button::Join:
            button = QStringLiteral("Join");
            break;
        case InviteCardModel::Button::Joining:
            button = QStringLiteral("joining");
            break;
        case InviteCardModel::Button::Joined:
            button = QStringLiteral("Joined");
            break;
        }
    }
    item.insert(QStringLiteral("button"), button);
    return item;
}

} // namespace

// Has three results: an empty map without a model, a map holding only "kind" as "loadingMore" when
// the model has no message for the row, and the full description otherwise. Check "kind" before
// reading other keys.
QVariantMap MessageListView::describeRow(int row) const
{
    QVariantMap description;
    if (!m_model)
        return description;
    const auto model = m_model->rowAt(row);
    if (!model) {
        description.insert(QStringLiteral("kind"), QStringLiteral("loadingMore"));
        return description;
    }
    // May come back empty, so each use below tests it first.
    const auto layout = m_delegate->layoutFor(m_model->index(row));
    description.insert(QStringLiteral("kind"), QStringLiteral("message"));
    description.insert(QStringLiteral("id"), model->id);
    // Not the opposite of "grouped": a pinned message that continues a group is "full" and grouped
    // at once, as messageRowFor sets it.
    description.insert(QStringLiteral("layout"), model->full ? QStringLiteral("full") : QStringLiteral("compact"));
    description.insert(QStringLiteral("grouped"), model->grouped);
    description.insert(QStringLiteral("divider"), model->divider);
    description.insert(QStringLiteral("author"), model->authorName);
    description.insert(QStringLiteral("bot"), model->bot);
    description.insert(QStringLiteral("botTint"), model->bot);
    description.insert(QStringLiteral("pinned"), model->pinned);
    // Taken from the layout, while "pinned" comes from the model, so comparing the two shows
    // whether the icon was really placed.
    description.insert(QStringLiteral("pinIcon"), layout && layout->pin.has_value());
    description.insert(QStringLiteral("time"), model->time);
    // Both reply keys are left out when the message answers nothing, so their presence marks a
    // reply.
    if (model->reply) {
        description.insert(QStringLiteral("replyAuthor"), model->reply->author);
        // The text is empty both when the answered message is not loaded and when it has no
        // content, so both cases read "Message deleted".
        description.insert(QStringLiteral("replyText"),
            model->reply->text.isEmpty() ? QStringLiteral("Message deleted") : model->reply->text);
    }
    // Built from the model alone. For an embed the text is its short label and for an invite its
    // code; for text it is the markup source, unlike "texts" below, which joins the styled pieces.
    QVariantList blocks;
    for (const ContentPart &part : model->parts) {
        QVariantMap block;
        block.insert(QStringLiteral("kind"), kindName(part.kind));
        block.insert(QStringLiteral("text"), part.text);
        blocks.append(block);
    }
    description.insert(QStringLiteral("blocks"), blocks);
    QVariantList texts;
    QVariantList anchors;
    if (layout) {
        for (const RowLayout::Text &text : layout->texts) {
            QString plain;
            // value() gives an empty part for an index outside the list, so such a text is
            // described as an empty string. It returns a temporary, which lives through the loop
            // because the range names its member directly; a function call in between could end
            // its life early.
            for (const utils::MarkupPiece &piece : model->parts.value(text.part).pieces)
                plain += piece.text;
            texts.append(plain);
        }
        for (const HitTarget &target : layout->targets) {
            // The choice of word below relies on this filter: a further kind let through here
            // would be reported as "mention".
            if (target.kind != HitTarget::Kind::Link && target.kind != HitTarget::Kind::Mention)
                continue;
            QVariantMap anchor;
            anchor.insert(QStringLiteral("kind"),
                target.kind == HitTarget::Kind::Link ? QStringLiteral("link") : QStringLiteral("mention"));
            anchor.insert(QStringLiteral("payload"), target.payload);
            anchor.insert(QStringLiteral("tooltip"), target.tooltip);
            anchors.append(anchor);
        }
    }
    description.insert(QStringLiteral("texts"), texts);
    description.insert(QStringLiteral("anchors"), anchors);
    QVariantList attachments;
    if (layout) {
        for (const RowLayout::Attachment &attachment : layout->attachments) {
            QVariantMap item;
            item.insert(QStringLiteral("state"), stateName(attachment.shown.state));
            item.insert(QStringLiteral("size"), attachment.rect.size().toSize());
            item.insert(QStringLiteral("fileName"), attachment.fileName);
            attachments.append(item);
        }
    }
    description.insert(QStringLiteral("attachments"), attachments);
    // Embeds and invites go into separate lists, so their order relative to each other can only be
    // read from "blocks".
    QVariantList embeds;
    QVariantList invites;
    if (layout) {
        for (const EmbedCardLayout &card : layout->embeds)
            embeds.append(describeEmbed(card));
        for (const InviteCardLayout &card : layout->invites)
            invites.append(describeInvite(card));
    }
    description.insert(QStringLiteral("embeds"), embeds);
    description.insert(QStringLiteral("invites"), invites);
    // Chips come from the model and are listed even without a layout.
    QVariantList chips;
    for (const ChipModel &chip : model->chips) {
        QVariantMap item;
        item.insert(QStringLiteral("emoji"), chip.emoji);
        item.insert(QStringLiteral("count"), chip.count);
        item.insert(QStringLiteral("mine"), chip.mine);
        item.insert(QStringLiteral("tooltip"), chip.tooltip);
        chips.append(item);
    }
    description.insert(QStringLiteral("chips"), chips);
    // Zero stands for a row without a layout.
    description.insert(QStringLiteral("height"), layout ? layout->height : 0);
    return description;
}

} // namespace quenli::ui::messages
