#pragma once

#include "ui/messages/embed_card.h"
#include "ui/messages/invite_card.h"
#include "ui/messages/message_row_model.h"
#include "ui/messages/painted_text.h"

#include <QFont>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QTextDocument>

#include <memory>
#include <optional>

namespace quenli::config {
struct Theme;
}

namespace quenli::ui::messages {

/// How far one attachment has come.
struct AttachmentShown {
    enum class State {
        /// No address yet, or the image is on its way: the 200 × 150 box with a ring.
        Placeholder,
        Image,
        /// The image could not be loaded: a tinted box with the file name.
        Failed,
    };
    State state = State::Placeholder;
    /// The image's own size (State::Image).
    QSize imageSize;

    bool operator==(const AttachmentShown &) const = default;
};

/// Where a click or a hover on a row does something.
struct HitTarget {
    enum class Kind { Author, Link, Mention, Attachment, Chip, InviteJoin };
    QRectF rect;
    Kind kind = Kind::Author;
    /// The address (Link), the user id (Author, Mention), the attachment
    /// index (Attachment), the emoji (Chip) or the invite code (InviteJoin).
    QString payload;
    QString tooltip;
};

/// One row, measured and placed for a width: what the delegate paints and
/// where clicks land. Rects are relative to the row's top left.
struct RowLayout {
    struct Text {
        QRectF rect;
        PaintedText text;
        /// The row's content part it shows.
        qsizetype part = 0;
    };
    struct Attachment {
        QRectF rect;
        AttachmentShown shown;
        QString fileName;
    };
    struct Chip {
        QRectF rect;
        ChipModel chip;
        /// The emoji and the count.
        PaintedText label;
    };

    int height = 0;
    std::optional<QRectF> divider;
    std::optional<QRectF> avatar;
    QRectF name;
    /// The author's name, elided to fit `name`.
    PaintedText nameText;
    std::optional<QPointF> badge;
    QRectF time;
    PaintedText timeText;
    std::optional<QRectF> pin;
    std::optional<QRectF> reply;
    /// The reply header's author (with its gap) and text, elided to fit.
    PaintedText replyAuthor;
    double replyAuthorWidth = 0;
    PaintedText replyText;
    /// Where the edit field stands while the row is edited.
    std::optional<QRectF> editor;
    QList<Text> texts;
    QList<EmbedCardLayout> embeds;
    QList<InviteCardLayout> invites;
    QList<Attachment> attachments;
    QList<Chip> chips;
    QList<HitTarget> targets;

    /// The innermost target under `point`, if any.
    const HitTarget *targetAt(QPointF point) const;
};

/// Fonts and colours the layout measures with.
struct RowStyle {
    QFont base;
    const config::Theme &theme;
};

/// The x where the content column starts (the compact layout lines up with it).
inline constexpr double kContentLeft = 68;
inline constexpr QSize kPlaceholderSize { 200, 150 };
inline constexpr QSize kMaxImageSize { 400, 300 };

/// How far the parts of a row that load have come, each list in the order
/// of its parts in the row.
struct RowShown {
    QList<AttachmentShown> attachments;
    /// One per embed block.
    QList<EmbedImageShown> embedImages;
    /// One per invite reference.
    QList<InviteCardModel> invites;

    bool operator==(const RowShown &) const = default;
};

/// Lays out `row` at `width` with its loading parts as `shown`.
RowLayout layoutRow(const MessageRowModel &row, const RowShown &shown, int width, const RowStyle &style);

/// What a guess at a row's height needs of the font, for one width.
struct TextEstimate {
    int width = 0;
    double lineHeight = 0;
    /// Characters on a line of text.
    double perLine = 1;
};
TextEstimate textEstimateFor(int width, const RowStyle &style);

/// What a guess at a row's height needs of it: small enough to keep for
/// every row of a long list, whose views are not all kept.
struct RowShape {
    bool divider = false;
    bool full = true;
    bool reply = false;
    bool chips = false;
    int textParts = 0;
    int embeds = 0;
    int invites = 0;
    int attachments = 0;
    /// The characters of each line of its texts.
    QList<int> lines;
};
RowShape rowShapeOf(const MessageRowModel &row);

/// A cheap guess at `layoutRow(...).height`, for rows not yet measured: text
/// lines are counted from the characters and an average advance, images are
/// placeholders (nothing is fetched for a guess). The list measures rows
/// exactly before they are shown.
int estimatedRowHeight(const RowShape &row, const TextEstimate &text);

/// Styled markup pieces as a document: links and mentions are anchors
/// ("https://…", "mention:<user id>") with tooltips; long tokens wrap anywhere.
std::unique_ptr<QTextDocument> markupDocument(
    const QList<utils::MarkupPiece> &pieces, double fontSize, const QFont &base, const config::Theme &theme);

/// The anchor of a mention of `userId`.
QString mentionAnchor(const QString &userId);
/// The user id of a mention anchor, or none for any other anchor.
std::optional<QString> mentionedUser(const QString &anchor);

/// `image` fitted inside the largest shown size, keeping its aspect.
QSize fittedImageSize(QSize image);

} // namespace quenli::ui::messages
