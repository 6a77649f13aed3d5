#pragma once

#include "utils/embed_data.h"
#include "utils/markup.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QTextDocument>

#include <memory>
#include <optional>

class QPainter;

namespace quenli::config {
struct Theme;
}

namespace quenli::ui::messages {

/// The colour of a block's "color" text: one leading "#" dropped, the rest
/// read as a base-16 integer (an optional sign allowed), its low 24 bits as
/// red, green and blue. None for an absent, empty or non-hexadecimal text.
std::optional<QColor> parseEmbedColor(const std::optional<QString> &text);

/// One line of an embed's fields: inline fields side by side, sharing the
/// width equally, or one field alone on the full width.
struct EmbedFieldRow {
    /// Indexes into the embed's fields, in order.
    QList<int> fields;
    bool isInline = false;

    bool operator==(const EmbedFieldRow &) const = default;
};

/// Inline fields gather into rows of at most 3; a non-inline field closes
/// the pending row and stands alone.
QList<EmbedFieldRow> layoutEmbedFields(const QList<utils::EmbedField> &fields);

/// One run of text of the slash-command card, in order.
struct SlashPiece {
    enum class Role {
        Muted,
        /// "/" and the command, semi-bold in the command colour.
        Command,
        /// The arguments in the accent, cut with an ellipsis when out of room.
        Arguments,
    };
    QString text;
    Role role = Role::Muted;

    bool operator==(const SlashPiece &) const = default;
};

/// "used ", "/" + command (or "/command"), then "  —  " and the arguments when there are any.
QList<SlashPiece> slashCardPieces(const utils::EmbedData &embed);

/// How far a bot embed's picture has come.
struct EmbedImageShown {
    enum class State {
        /// No picture, or one that cannot be loaded: nothing is shown.
        None,
        /// A 60 px box with a small ring.
        Loading,
        Image,
    };
    State state = State::None;
    QSize imageSize;

    bool operator==(const EmbedImageShown &) const = default;
};

/// One block placed for a width, relative to the row: what is painted where.
struct EmbedCardLayout {
    struct Line {
        QRectF rect;
        QString text;
    };
    struct Field {
        Line name;
        Line value;
    };
    struct Piece {
        QRectF rect;
        SlashPiece piece;
    };

    utils::EmbedType type = utils::EmbedType::BotEmbed;
    QRectF rect;
    /// The left bar's and, for the slash card, the background's colour.
    QColor color;
    std::optional<Line> title;
    /// The description as markup.
    QRectF descriptionRect;
    std::shared_ptr<QTextDocument> description;
    QList<Field> fields;
    std::optional<QRectF> image;
    EmbedImageShown imageShown;
    std::optional<Line> footer;
    /// The slash card's one row.
    QList<Piece> pieces;
};

/// The most width a card takes.
inline constexpr double kEmbedCardMaxWidth = 420;

/// Lays out one block at `at` within `width`; `description` is the markup of
/// the description at size 13.
EmbedCardLayout layoutEmbedCard(const utils::EmbedData &embed, const QList<utils::MarkupPiece> &description, QPointF at,
    double width, const EmbedImageShown &image, const QFont &base, const config::Theme &theme);

/// Paints a laid-out block; `image` is the loaded picture, if any.
void paintEmbedCard(
    QPainter &p, const EmbedCardLayout &card, const QImage &image, const QFont &base, const config::Theme &theme);

/// A picture of `image` fitted into `box`, never enlarged.
QSizeF fittedInto(QSize image, QSizeF box);

} // namespace quenli::ui::messages
