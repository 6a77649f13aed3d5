/*
 * Computes where the parts of a message row go, without painting them. layoutRow moves a y cursor
 * down the row, storing rects, shaped text and the click targets that targetAt later searches.
 * Text goes through markupDocument, from which collectAnchors takes link and mention rects before
 * the document is dropped. For rows not yet laid out, rowShapeOf reduces a message to counts and
 * line lengths, and estimatedRowHeight turns those into a height using textEstimateFor's metrics.
 * The estimate follows the same spacing constants and order as layoutRow, so a change to one
 * usually needs the other.
 */
#include "ui/messages/row_layout.h"

#include "config/theme.h"
#include "ui/kit/bot_badge.h"
#include "ui/kit/emoji_text.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <cmath>

namespace quenli::ui::messages {

namespace {

constexpr double kSide = 16;
constexpr double kAvatarSize = 36;
constexpr double kDividerHeight = 24;
constexpr double kFullTop = 8;
constexpr double kCompactTop = 2;
constexpr double kBottom = 4;
constexpr double kGap = 4;
constexpr double kReplyHeight = 22;
// Typical card heights, used by the estimate alone; layoutRow takes the real height from the
// card's layout.
constexpr double kEmbedGuess = 90;
constexpr double kInviteGuess = 64;
constexpr double kChipHeight = 24;
constexpr double kChipGap = 4;
constexpr double kRowHeaderHeight = 20;
// Marks an anchor as a mention, which lets mentions and links share the document's anchor
// mechanism.
const QString kMentionScheme = QStringLiteral("mention:");

// Inherit and OnSurface both give the normal text colour. For backgrounds, formatOf tests for
// Inherit first, so that it means no fill there.
QColor colorOf(utils::MarkupColor color, const config::Theme &theme)
{
    switch (color) {
    case utils::MarkupColor::Accent:
        return theme.extension.accent;
    case utils::MarkupColor::Muted:
        return theme.extension.mutedForeground;
    case utils::MarkupColor::OnSurface:
    case utils::MarkupColor::Inherit:
        break;
    }
    return theme.onSurface;
}

// Turns one piece's style into a character format. A size or weight of zero or less means unset
// and keeps the row's own; a set weight is held within 100 to 900, the range formatOf passes to
// QFont.
QTextCharFormat formatOf(
    const utils::MarkupPiece &piece, double fontSize, const QFont &base, const config::Theme &theme)
{
    QTextCharFormat format;
    const utils::MarkupStyle &style = piece.style;
    QFont font = base;
    font.setPixelSize(int(std::lround(style.fontSize > 0 ? style.fontSize : fontSize)));
    if (style.weight > 0)
        font.setWeight(QFont::Weight(std::clamp(style.weight, 100, 900)));
    font.setItalic(style.italic);
    font.setStrikeOut(style.lineThrough);
    font.setUnderline(style.underline);
    if (style.monospace)
        font.setFamilies({ QStringLiteral("monospace") });
    format.setFont(font);
    format.setForeground(colorOf(style.color, theme));
    if (style.background != utils::MarkupColor::Inherit)
        format.setBackground(config::withOpacity(colorOf(style.background, theme), style.backgroundOpacity));
    // Comes after the style's colours, because a mention replaces both with the accent. If a piece
    // has a link as well as a mention, the link wins.
    if (piece.link) {
        format.setAnchor(true);
        format.setAnchorHref(*piece.link);
        format.setToolTip(*piece.link);
    } else if (piece.mention) {
        format.setAnchor(true);
        format.setAnchorHref(mentionAnchor(piece.mention->userId));
        format.setToolTip(piece.mention->displayName);
        format.setForeground(theme.extension.accent);
        format.setBackground(config::withOpacity(theme.extension.accent, 0.15));
    }
    return format;
}

// A document's anchors with their rects, relative to the document.
void collectAnchors(const QTextDocument &document, QPointF at, QList<HitTarget> &targets)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QRectF blockRect = document.documentLayout()->blockBoundingRect(block);
        QTextLayout *layout = block.layout();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.isAnchor())
                continue;
            // A fragment's position counts from the start of the document, while line positions
            // count from the start of the block.
            const int from = fragment.position() - block.position();
            const int to = from + fragment.length();
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                const int start = std::max(from, line.textStart());
                const int end = std::min(to, line.textStart() + line.textLength());
                if (start >= end)
                    continue;
                const double x1 = line.cursorToX(start);
                const double x2 = line.cursorToX(end);
                // In right-to-left text the end can lie left of the start, so the smaller x is the
                // left edge and the width is the absolute difference.
                const QRectF rect(at.x() + blockRect.x() + std::min(x1, x2), at.y() + blockRect.y() + line.y(),
                    std::abs(x2 - x1), line.height());
                const QString href = format.anchorHref();
                const auto user = mentionedUser(href);
                // A mention's target carries the user id, a link's the href itself.
                targets.append({ rect, user ? HitTarget::Kind::Mention : HitTarget::Kind::Link, user.value_or(href),
                    format.toolTip() });
            }
        }
    }
}

} // namespace

QString mentionAnchor(const QString &userId)
{
    return kMentionScheme + userId;
}

// The reverse of mentionAnchor: "mention:42" gives "42", and an anchor without the prefix gives
// nullopt.
std::optional<QString> mentionedUser(const QString &anchor)
{
    if (!anchor.startsWith(kMentionScheme))
        return std::nullopt;
    return anchor.mid(kMentionScheme.size());
}

// Where rects overlap, the one added first wins. The pointer refers into targets, so it holds only
// while this layout and its list stay unchanged.
const HitTarget *RowLayout::targetAt(QPointF point) const
{
    for (const HitTarget &target : targets) {
        if (target.rect.contains(point))
            return &target;
    }
    return nullptr;
}

namespace {

/// Emoji sequences in the colour emoji font, each whole.
void insertWithEmoji(QTextCursor &cursor, const QString &text, const QTextCharFormat &format)
{
    const QList<kit::EmojiRun> runs = kit::emojiRuns(text);
    if (runs.isEmpty()) {
        cursor.insertText(text, format);
        return;
    }
    // Walks the runs in order and copies the plain text between them. For six characters with a
    // run of two at 3, it inserts 0-3 plain, 3-5 as emoji and 5-6 plain.
    int at = 0;
    for (const kit::EmojiRun &run : runs) {
        if (run.start > at)
            cursor.insertText(text.mid(at, run.start - at), format);
        cursor.insertText(text.mid(run.start, run.length), kit::emojiFormat(format, run));
        at = run.start + run.length;
    }
    if (at < text.size())
        cursor.insertText(text.mid(at), format);
}

} // namespace

// Builds a document ready to be given a width. The caller must set the text width before reading
// its size or its line positions.
std::unique_ptr<QTextDocument> markupDocument(
    const QList<utils::MarkupPiece> &pieces, double fontSize, const QFont &base, const config::Theme &theme)
{
    auto document = std::make_unique<QTextDocument>();
    // Without a margin the document's size is that of its text, and anchor rects need no
    // correction.
    document->setDocumentMargin(0);
    QFont font = base;
    font.setPixelSize(int(std::lround(fontSize)));
    document->setDefaultFont(font);
    QTextOption option = document->defaultTextOption();
    // A long token (a pasted address) breaks anywhere instead of widening the row.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document->setDefaultTextOption(option);
    QTextCursor cursor(document.get());
    QTextBlockFormat block;
    // textEstimateFor multiplies by 1.4 to match this, so the two must be changed together.
    block.setLineHeight(140, QTextBlockFormat::ProportionalHeight);
    // A new document already has its first block, which insertBlock would never format.
    cursor.setBlockFormat(block);
    for (const utils::MarkupPiece &piece : pieces) {
        const QTextCharFormat format = formatOf(piece, fontSize, base, theme);
        // Line breaks start new blocks, so the line height applies to each.
        const QStringList lines = piece.text.split(QLatin1Char('\n'));
        // A trailing line break gives a last empty string and so an empty block, which keeps the
        // blank line visible.
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                cursor.insertBlock(block);
            insertWithEmoji(cursor, lines.at(i), format);
        }
    }
    // Keeps the shaped glyphs past the layout, so each paint only draws them.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        block.layout()->setCacheEnabled(true);
    return document;
}

// The size a picture is shown at: unknown sizes take the placeholder's, small pictures keep their
// own, and larger ones shrink until both sides fit. A picture twice the limit in width and exactly
// at it in height comes out at half size.
QSize fittedImageSize(QSize image)
{
    if (image.isEmpty())
        return kPlaceholderSize;
    if (image.width() <= kMaxImageSize.width() && image.height() <= kMaxImageSize.height())
        return image;
    return image.scaled(kMaxImageSize, Qt::KeepAspectRatio);
}

// Lays the row out from top to bottom in coordinates relative to its top left corner. Each block
// starts at y and moves y past itself and a gap, so the order of the blocks here is their order on
// screen.
RowLayout layoutRow(const MessageRowModel &row, const RowShown &shown, int width, const RowStyle &style)
{
    RowLayout layout;
    const config::Theme &theme = style.theme;
    // The floor of 40 keeps the text column usable, and its width positive, in a very narrow view.
    const double columnWidth = std::max(40.0, width - kContentLeft - kSide);
    double y = 0;
    if (row.divider) {
        layout.divider = QRectF(kSide, 0, width - 2 * kSide, kDividerHeight);
        y += kDividerHeight;
    }
    y += row.full ? kFullTop : kCompactTop;
    // Remembered below the divider and the top padding; the avatar's minimum height is measured
    // from here at the end.
    const double top = y;
    if (row.full) {
        layout.avatar = QRectF(kSide, y, kAvatarSize, kAvatarSize);
        layout.targets.append({ *layout.avatar, HitTarget::Kind::Author, row.authorId, {} });
        QFont nameFont = style.base;
        nameFont.setPixelSize(14);
        nameFont.setWeight(QFont::DemiBold);
        // Shaped once; a second time only when it must be elided.
        layout.nameText = PaintedText(row.authorName, nameFont);
        // The name may take at most 60 % of the column, leaving room for the badge and the time.
        // In a column of 500, a name 120 wide gets 121, and one of 400 is cut to 300.
        const double nameWidth = std::min(layout.nameText.size().width() + 1, columnWidth * 0.6);
        if (layout.nameText.size().width() > nameWidth)
            layout.nameText
                = PaintedText(QFontMetricsF(nameFont).elidedText(row.authorName, Qt::ElideRight, nameWidth), nameFont);
        layout.name = QRectF(kContentLeft, y, nameWidth, kRowHeaderHeight);
        layout.targets.append({ layout.name, HitTarget::Kind::Author, row.authorId, {} });
        // x runs along the header line: badge, time and pin follow the name, and an absent badge
        // leaves no hole.
        double x = layout.name.right() + 6;
        if (row.bot) {
            const QSize badge = kit::botBadgeSize(style.base);
            layout.badge = QPointF(x, y + (kRowHeaderHeight - badge.height()) / 2);
            x += badge.width() + 6;
        }
        QFont timeFont = style.base;
        timeFont.setPixelSize(11);
        layout.timeText = PaintedText(row.time, timeFont);
        const double timeWidth = layout.timeText.size().width() + 1;
        layout.time = QRectF(x, y, timeWidth, kRowHeaderHeight);
        x += timeWidth + 6;
        if (row.pinned)
            layout.pin = QRectF(x, y + 3, 14, 14);
        y += kRowHeaderHeight + 2;
    }
    if (row.reply) {
        layout.reply = QRectF(kContentLeft, y, columnWidth, kReplyHeight);
        QFont small = style.base;
        small.setPixelSize(12);
        QFont strong = small;
        strong.setWeight(QFont::DemiBold);
        const QString author = row.reply->author + QStringLiteral("  ");
        layout.replyAuthor = PaintedText(author, strong);
        // Measured with the two trailing spaces, which are the gap before the quoted text.
        layout.replyAuthorWidth = QFontMetricsF(strong).horizontalAdvance(author);
        // Line breaks become spaces because the quote has a single line of fixed height.
        const QString text = row.reply->text.isEmpty()
            ? QStringLiteral("Message deleted")
            : QString(row.reply->text).replace(QLatin1Char('\n'), QLatin1Char(' '));
        // After the arrow and the author.
        const double textWidth = std::max(0.0, columnWidth - (8 + 16 + 4) - layout.replyAuthorWidth);
        // In a column of 500, with an author 92 wide, 380 remain for the quote; a longer text ends
        // in an ellipsis.
        layout.replyText = PaintedText(QFontMetricsF(small).elidedText(text, Qt::ElideRight, textWidth), small);
        y += kReplyHeight + kGap;
    }
    // An editor takes the place of the message's parts and attachments; the header, the reply and
    // the reaction chips stay.
    if (row.editorHeight) {
        layout.editor = QRectF(kContentLeft, y, columnWidth, *row.editorHeight);
        y += *row.editorHeight + kGap;
    } else {
        // shown lists its images and invites by their order among their own kind, not by part
        // index, hence separate counters.
        qsizetype embeds = 0;
        qsizetype invites = 0;
        for (qsizetype at = 0; at < row.parts.size(); ++at) {
            const ContentPart &part = row.parts.at(at);
            // An Embed part without embed data falls through to the text branch and does not
            // advance the embed counter.
            if (part.kind == ContentPart::Kind::Embed && part.embed) {
                const EmbedImageShown image
                    = embeds < shown.embedImages.size() ? shown.embedImages.at(embeds) : EmbedImageShown();
                ++embeds;
                EmbedCardLayout card = layoutEmbedCard(
                    *part.embed, part.pieces, QPointF(kContentLeft, y), columnWidth, image, style.base, theme);
                // Links and mentions of a description work as in the text.
                if (card.description)
                    collectAnchors(*card.description, card.descriptionRect.topLeft(), layout.targets);
                y = card.rect.bottom() + kGap;
                layout.embeds.append(std::move(card));
                continue;
            }
            if (part.kind == ContentPart::Kind::Invite) {
                InviteCardModel model;
                // Until shown has an entry for this invite, a default model carrying just the code
                // is laid out.
                model.code = part.text;
                if (invites < shown.invites.size())
                    model = shown.invites.at(invites);
                ++invites;
                InviteCardLayout card = layoutInviteCard(model, QPointF(kContentLeft, y), columnWidth, style.base);
                // The button becomes clickable only for a found invite that can be joined; in
                // other states the card has no target.
                if (model.state == InviteCardModel::State::Invite && model.button == InviteCardModel::Button::Join)
                    layout.targets.append({ card.button, HitTarget::Kind::InviteJoin, model.code, {} });
                y = card.rect.bottom() + kGap;
                layout.invites.append(std::move(card));
                continue;
            }
            // Only the glyphs are kept: a document holds several times as much.
            const auto document = markupDocument(part.pieces, kMessageFontSize, style.base, theme);
            // Wrapping happens here, so the size, the glyphs and the anchor rects below depend on
            // this call coming first.
            document->setTextWidth(columnWidth);
            const QSizeF size = document->size();
            const QPointF topLeft(kContentLeft, y);
            // The part's index is kept with the text, because cards are stored elsewhere and
            // positions in texts do not match those in parts.
            layout.texts.append({ QRectF(topLeft, QSizeF(columnWidth, size.height())), PaintedText(*document), at });
            collectAnchors(*document, topLeft, layout.targets);
            y += size.height() + kGap;
        }
        for (qsizetype i = 0; i < row.attachments.size(); ++i) {
            // An attachment without a reported state gets the default one; states other than Image
            // take the placeholder's size.
            const AttachmentShown state = i < shown.attachments.size() ? shown.attachments.at(i) : AttachmentShown();
            const QSize box
                = state.state == AttachmentShown::State::Image ? fittedImageSize(state.imageSize) : kPlaceholderSize;
            // A column narrower than the picture shrinks it whole: the aspect ratio always holds.
            const double scale = box.width() > columnWidth ? columnWidth / box.width() : 1.0;
            // A 400 x 300 box in a column of 200 has a scale of 0.5 and becomes 200 x 150.
            const QRectF rect(kContentLeft, y, box.width() * scale, box.height() * scale);
            layout.attachments.append({ rect, state, row.attachments.at(i).filename });
            // The target's value is the attachment's index written as text.
            layout.targets.append({ rect, HitTarget::Kind::Attachment, QString::number(i), {} });
            y += rect.height() + kGap;
        }
    }
    if (!row.chips.isEmpty()) {
        QFont chipFont = style.base;
        chipFont.setPixelSize(13);
        double x = kContentLeft;
        double lineTop = y;
        for (const ChipModel &chip : row.chips) {
            PaintedText label(chip.emoji + QStringLiteral("  ") + QString::number(chip.count), chipFont);
            const double chipWidth = label.size().width() + 16;
            if (x > kContentLeft && x + chipWidth > kContentLeft + columnWidth) {
                x = kContentLeft;
                lineTop += kChipHeight + kChipGap;
            }
            const QRectF rect(x, lineTop, chipWidth, kChipHeight);
            // The label is moved, so its width has to be read before this.
            layout.chips.append({ rect, chip, std::move(label) });
            layout.targets.append({ rect, HitTarget::Kind::Chip, chip.emoji, chip.tooltip });
            x += chipWidth + kChipGap;
        }
        y = lineTop + kChipHeight + kGap;
    }
    // A short message must not cut off its avatar: without a divider the avatar ends at 44, which
    // makes a full row at least 48 high.
    if (row.full)
        y = std::max(y, top + kAvatarSize);
    // Rounded up, so that a fractional last line is not clipped.
    layout.height = int(std::ceil(y + kBottom));
    return layout;
}

// Metrics for one width, to be computed once and used for many rows. A column of 500 with
// characters averaging 7 wide gives 71 per line; the minimum of 1 keeps the division in
// estimatedRowHeight valid.
TextEstimate textEstimateFor(int width, const RowStyle &style)
{
    const double columnWidth = std::max(40.0, width - kContentLeft - kSide);
    QFont font = style.base;
    font.setPixelSize(int(kMessageFontSize));
    const QFontMetricsF metrics(font);
    // The documents use a 140 % line height.
    return { width, metrics.height() * 1.4,
        std::max(1.0, std::floor(columnWidth / std::max(1.0, metrics.averageCharWidth()))) };
}

// Extracts what a height estimate needs and nothing that depends on the width, so a shape can be
// used again after a resize.
RowShape rowShapeOf(const MessageRowModel &row)
{
    RowShape shape;
    shape.divider = row.divider;
    shape.full = row.full;
    shape.reply = row.reply.has_value();
    shape.chips = !row.chips.isEmpty();
    shape.attachments = int(row.attachments.size());
    for (const ContentPart &part : row.parts) {
        if (part.kind == ContentPart::Kind::Embed) {
            ++shape.embeds;
            continue;
        }
        if (part.kind == ContentPart::Kind::Invite) {
            ++shape.invites;
            continue;
        }
        ++shape.textParts;
        // The count runs on across pieces, since styled pieces share a line until a line break
        // ends it. "abc\nde" gives 3 and 2, and an empty text part gives one line of 0.
        int length = 0;
        for (const utils::MarkupPiece &piece : part.pieces) {
            for (const QChar c : piece.text) {
                if (c == QLatin1Char('\n')) {
                    shape.lines.append(length);
                    length = 0;
                } else {
                    ++length;
                }
            }
        }
        shape.lines.append(length);
    }
    return shape;
}

// Adds up a height without shaping any text. Attachments count at the placeholder's size and chips
// as a single line. A compact row with one line of 20 gives 2 + 20 + 4 + 4 = 30.
int estimatedRowHeight(const RowShape &row, const TextEstimate &text)
{
    double y = (row.divider ? kDividerHeight : 0) + (row.full ? kFullTop : kCompactTop);
    const double top = y;
    if (row.full)
        y += kRowHeaderHeight + 2;
    if (row.reply)
        y += kReplyHeight + kGap;
    y += row.embeds * (kEmbedGuess + kGap) + row.invites * (kInviteGuess + kGap);
    double lines = 0;
    // A blank line still takes a full line. At 71 characters per line, lengths 0, 71 and 150 count
    // as 1, 1 and 3.
    for (const int length : row.lines)
        lines += std::max(1.0, std::ceil(double(length) / text.perLine));
    y += lines * text.lineHeight + row.textParts * kGap;
    y += double(row.attachments) * (kPlaceholderSize.height() + kGap);
    if (row.chips)
        y += kChipHeight + kGap;
    if (row.full)
        y = std::max(y, top + kAvatarSize);
    return int(std::ceil(y + kBottom));
}

} // namespace quenli::ui::messages
