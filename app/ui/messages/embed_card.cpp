/*
 * Lays out and paints the card of an embed. layoutEmbedCard measures the texts and places them in
 * an EmbedCardLayout, and paintEmbedCard later draws from those rectangles without measuring
 * again. Both pick fonts through the same small helpers, so they must be given the same base font
 * or the text will not fit its rectangles. Slash commands take their own path: a single row of
 * pieces from slashCardPieces, placed by slashCard. Other embeds stack their parts downwards, with
 * fields, image and footer reserved for bot embeds.
 */
#include "ui/messages/embed_card.h"

#include "config/theme.h"
#include "ui/kit/text_styles.h"
#include "ui/messages/row_glyphs.h"
#include "ui/messages/row_layout.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <cmath>

namespace quenli::ui::messages {

namespace {

const QColor kCommandColor(0x58, 0x65, 0xF2);
constexpr double kBar = 4;
constexpr double kEmbedPadding = 12;
constexpr double kSpacing = 6;
constexpr double kFieldGap = 12;
constexpr double kLoadingImageHeight = 60;
constexpr double kMaxImageHeight = 300;
constexpr double kSlashHeight = 34;
// Shared by measuring and drawing so that both break lines at the same places; a word longer than
// the line is broken inside.
constexpr int kEmbedWrap = Qt::TextWordWrap | Qt::TextWrapAnywhere;

QFont titleFont(const QFont &base)
{
    return kit::sizedFont(base, 15, QFont::Bold);
}
QFont fieldNameFont(const QFont &base)
{
    return kit::sizedFont(base, 11, QFont::Bold);
}
QFont bodyFont(const QFont &base)
{
    return kit::sizedFont(base, 13);
}
QFont footerFont(const QFont &base)
{
    return kit::sizedFont(base, 11);
}

// A wrapped plain text of `font` at (x, y), `width` wide.
EmbedCardLayout::Line wrapped(const QString &text, const QFont &font, double x, double y, double width)
{
    // The height of 1e6 leaves the text free to grow downwards. The result keeps the full width
    // and rounds the height up, so a fractional last line is not cut.
    const QRectF bound = QFontMetricsF(font).boundingRect(QRectF(0, 0, width, 1e6), kEmbedWrap, text);
    return { QRectF(x, y, width, std::ceil(bound.height())), text };
}

QFont slashFont(const QFont &base, SlashPiece::Role role)
{
    return kit::sizedFont(base, 13, role == SlashPiece::Role::Command ? QFont::DemiBold : QFont::Normal);
}

// Places the pieces left to right on one row of fixed height and shrinks the card to its content.
// With at.x() 0 and maxWidth 300, right is 288: a piece 100 wide starting at 250 is elided to 38,
// x ends at 288 and the card is 300 wide. The embed's own colour is not read here.
EmbedCardLayout slashCard(const utils::EmbedData &embed, QPointF at, double width, const QFont &base)
{
    EmbedCardLayout card;
    card.type = embed.type;
    card.color = kCommandColor;
    const double maxWidth = std::min(kEmbedCardMaxWidth, width);
    const double right = at.x() + maxWidth - kEmbedPadding;
    double x = at.x() + kBar + kEmbedPadding;
    for (const SlashPiece &piece : slashCardPieces(embed)) {
        const QFontMetricsF metrics(slashFont(base, piece.role));
        double pieceWidth = metrics.horizontalAdvance(piece.text);
        QString text = piece.text;
        if (x + pieceWidth > right) {
            // Only the arguments give way; the rest is short and fixed.
            pieceWidth = std::max(0.0, right - x);
            text = metrics.elidedText(piece.text, Qt::ElideRight, pieceWidth);
        }
        card.pieces.append({ QRectF(x, at.y(), pieceWidth, kSlashHeight), { text, piece.role } });
        x += pieceWidth;
    }
    card.rect = QRectF(at.x(), at.y(), std::min(maxWidth, x - at.x() + kEmbedPadding), kSlashHeight);
    return card;
}

void paintLine(QPainter &p, const EmbedCardLayout::Line &line, const QFont &font, const QColor &colour)
{
    p.setFont(font);
    p.setPen(colour);
    p.drawText(line.rect, Qt::AlignLeft | Qt::AlignTop | kEmbedWrap, line.text);
}

} // namespace

// Accepts an optional "#", an optional sign and hex digits; anything else gives nullopt, and the
// caller picks the fallback. "#FF8800" gives (255, 136, 0), "FF00FF00" keeps only 00FF00, and "-1"
// becomes 0xFFFFFF, white.
std::optional<QColor> parseEmbedColor(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    QString digits = *text;
    if (digits.startsWith(QLatin1Char('#')))
        digits.remove(0, 1);
    // Checked first: the number reader would also take a "0x" prefix and blanks.
    static const QRegularExpression hex(QStringLiteral("\\A[+-]?[0-9A-Fa-f]+\\z"));
    if (!hex.match(digits).hasMatch())
        return std::nullopt;
    const bool negative = digits.startsWith(QLatin1Char('-'));
    if (negative || digits.startsWith(QLatin1Char('+')))
        digits.remove(0, 1);
    // Only the low 24 bits count, and the last six digits hold them, so a
    // long text cannot overflow.
    bool ok = false;
    const qint64 value = digits.right(6).toLongLong(&ok, 16);
    if (!ok)
        return std::nullopt;
    // Two's complement: the low bits of -n are those of 2^24 - n.
    const qint64 bits = negative ? ((0x1000000 - value) & 0xFFFFFF) : value;
    return QColor(int((bits >> 16) & 0xFF), int((bits >> 8) & 0xFF), int(bits & 0xFF));
}

// Groups field indices into rows of up to three consecutive inline fields; a field that is not
// inline ends the open row and gets its own. Inline, inline, block, inline becomes {0, 1}, {2},
// {3}, so the original order is kept.
QList<EmbedFieldRow> layoutEmbedFields(const QList<utils::EmbedField> &fields)
{
    QList<EmbedFieldRow> rows;
    QList<int> pending;
    const auto flushInline = [&] {
        if (pending.isEmpty())
            return;
        rows.append({ pending, true });
        pending.clear();
    };
    for (int i = 0; i < fields.size(); ++i) {
        if (fields.at(i).isInline) {
            pending.append(i);
            if (pending.size() == 3)
                flushInline();
            continue;
        }
        flushInline();
        rows.append({ { i }, false });
    }
    // Emits a last row of one or two inline fields, which the loop leaves pending.
    flushInline();
    return rows;
}

// Command "roll" with arguments "2d6" reads "used /roll  —  2d6". Missing and empty arguments are
// treated alike: the dash is dropped with them.
QList<SlashPiece> slashCardPieces(const utils::EmbedData &embed)
{
    QList<SlashPiece> pieces {
        { QStringLiteral("used "), SlashPiece::Role::Muted },
        { QLatin1Char('/') + embed.command.value_or(QStringLiteral("command")), SlashPiece::Role::Command },
    };
    if (embed.args && !embed.args->isEmpty()) {
        pieces.append({ QStringLiteral("  \u2014  "), SlashPiece::Role::Muted });
        pieces.append({ *embed.args, SlashPiece::Role::Arguments });
    }
    return pieces;
}

// Scales by the tighter side, keeping the proportions, and never enlarges because the factor is
// capped at 1. A 1200x600 image in a 372x300 box gets min(1, 0.31, 0.5) and becomes 372x186. An
// image without area returns before the divisions.
QSizeF fittedInto(QSize image, QSizeF box)
{
    if (image.isEmpty())
        return {};
    const double scale = std::min({ 1.0, box.width() / image.width(), box.height() / image.height() });
    return QSizeF(image.width() * scale, image.height() * scale);
}

EmbedCardLayout layoutEmbedCard(const utils::EmbedData &embed, const QList<utils::MarkupPiece> &description, QPointF at,
    double width, const EmbedImageShown &image, const QFont &base, const config::Theme &theme)
{
    if (embed.type == utils::EmbedType::SlashCommand)
        return slashCard(embed, at, width, base);
    EmbedCardLayout card;
    card.type = embed.type;
    card.color = parseEmbedColor(embed.color).value_or(theme.extension.accent);
    const double cardWidth = std::min(kEmbedCardMaxWidth, width);
    const double x = at.x() + kBar + kEmbedPadding;
    const double inner = std::max(20.0, cardWidth - kBar - 2 * kEmbedPadding);
    double y = at.y() + kEmbedPadding;
    bool first = true;
    // Reserves height at the cursor y and returns its top. The gap goes before each part except
    // the first, so an absent part leaves no gap and the last part has none below it.
    const auto next = [&](double height) {
        if (!first)
            y += kSpacing;
        first = false;
        const double top = y;
        y += height;
        return top;
    };
    const bool botEmbed = embed.type == utils::EmbedType::BotEmbed;
    if (embed.title) {
        // Measured at y 0 first, because next needs the wrapped height before it can tell the top.
        EmbedCardLayout::Line title = wrapped(*embed.title, titleFont(base), x, 0, inner);
        title.rect.moveTop(next(title.rect.height()));
        card.title = title;
    }
    if (embed.description) {
        std::shared_ptr<QTextDocument> document = markupDocument(description, 13, base, theme);
        document->setTextWidth(inner);
        card.descriptionRect = QRectF(x, next(document->size().height()), inner, document->size().height());
        card.description = std::move(document);
    }
    if (botEmbed && !embed.fields.isEmpty()) {
        // Reserves nothing but takes the gap above the fields; the rows then advance rowTop
        // themselves.
        double rowTop = next(0);
        for (const EmbedFieldRow &row : layoutEmbedFields(embed.fields)) {
            const double cells = double(row.fields.size());
            // Cells share what the gaps leave: with inner 324 and three fields, each is (324 - 24)
            // / 3 = 100 wide, starting at offsets 0, 112 and 224. A lone inline field fills the
            // row.
            const double cellWidth = (inner - kFieldGap * (cells - 1)) / cells;
            double rowBottom = rowTop;
            for (qsizetype k = 0; k < row.fields.size(); ++k) {
                const utils::EmbedField &field = embed.fields.at(row.fields.at(k));
                const double cellX = x + double(k) * (cellWidth + kFieldGap);
                EmbedCardLayout::Field placed;
                placed.name = wrapped(field.name, fieldNameFont(base), cellX, rowTop, cellWidth);
                placed.value = wrapped(field.value, bodyFont(base), cellX, placed.name.rect.bottom() + 2, cellWidth);
                // The tallest cell sets where the next row starts.
                rowBottom = std::max(rowBottom, placed.value.rect.bottom());
                card.fields.append(placed);
            }
            rowTop = rowBottom + kSpacing;
        }
        // Takes back the gap added after the last row, since next adds its own before the
        // following part.
        y = rowTop - kSpacing;
    }
    if (botEmbed && embed.image && image.state != EmbedImageShown::State::None) {
        card.imageShown = image;
        if (image.state == EmbedImageShown::State::Loading) {
            card.image = QRectF(x, next(kLoadingImageHeight), inner, kLoadingImageHeight);
        } else {
            const QSizeF size = fittedInto(image.imageSize, QSizeF(inner, kMaxImageHeight));
            card.image = QRectF(QPointF(x, next(size.height())), size);
        }
    }
    if (botEmbed && embed.footer) {
        EmbedCardLayout::Line footer = wrapped(*embed.footer, footerFont(base), x, 0, inner);
        footer.rect.moveTop(next(footer.rect.height()));
        card.footer = footer;
    }
    card.rect = QRectF(at.x(), at.y(), cardWidth, std::max(y + kEmbedPadding - at.y(), 2 * kEmbedPadding));
    return card;
}

// Text colours come from the theme passed here, but the bar uses card.color, fixed at layout. A
// card whose bar fell back to the accent needs a new layout after a theme change.
void paintEmbedCard(
    QPainter &p, const EmbedCardLayout &card, const QImage &image, const QFont &base, const config::Theme &theme)
{
    const auto &ext = theme.extension;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    frame.addRoundedRect(card.rect, 6, 6);
    const bool slash = card.type == utils::EmbedType::SlashCommand;
    p.fillPath(frame, config::withOpacity(slash ? kCommandColor : ext.mutedForeground, slash ? 0.08 : 0.06));
    p.save();
    // Clipping to the frame makes the square-cornered bar follow the card's rounded left corners.
    p.setClipPath(frame);
    p.fillRect(QRectF(card.rect.left(), card.rect.top(), kBar, card.rect.height()), card.color);
    p.restore();

    for (const EmbedCardLayout::Piece &piece : card.pieces) {
        p.setFont(slashFont(base, piece.piece.role));
        switch (piece.piece.role) {
        case SlashPiece::Role::Muted:
            p.setPen(ext.mutedForeground);
            break;
        case SlashPiece::Role::Command:
            p.setPen(kCommandColor);
            break;
        case SlashPiece::Role::Arguments:
            p.setPen(ext.accent);
            break;
        }
        p.drawText(piece.rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, piece.piece.text);
    }
    if (card.title)
        paintLine(p, *card.title, titleFont(base), ext.accent);
    if (card.description) {
        p.save();
        p.translate(card.descriptionRect.topLeft());
        // The document draws from its own origin, hence the translation, and takes its default
        // text colour from this context.
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette.setColor(QPalette::Text, theme.onSurface);
        card.description->documentLayout()->draw(&p, context);
        p.restore();
    }
    for (const EmbedCardLayout::Field &field : card.fields) {
        paintLine(p, field.name, fieldNameFont(base), ext.mutedForeground);
        paintLine(p, field.value, bodyFont(base), ext.accent);
    }
    if (card.image) {
        // The image is passed separately from the layout, so it can be null even in the Image
        // state; the ring is drawn then, as while loading.
        if (card.imageShown.state == EmbedImageShown::State::Image && !image.isNull()) {
            QPainterPath rounded;
            rounded.addRoundedRect(*card.image, 6, 6);
            p.save();
            p.setClipPath(rounded);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(*card.image, image);
            p.restore();
        } else {
            paintRing(p, card.image->center(), 8, ext.accent);
        }
    }
    if (card.footer)
        paintLine(p, *card.footer, footerFont(base), ext.mutedForeground);
    p.restore();
}

} // namespace quenli::ui::messages
