/*
 * Describes and paints one line of a list, either a heading or an item. An item is painted from
 * back to front: the tint, then the avatar or glyph, then the text and bot tag, and last the
 * unread dot. A running x carries the left edge from the leading picture to the text, and the
 * space left over decides where the text is cut.
 */
#include "ui/kit/list_row.h"

#include "config/theme.h"
#include "ui/kit/bot_badge.h"
#include "ui/kit/text_styles.h"

#include <QPainter>

namespace quenli::ui::kit {

namespace {
constexpr int kGlyphWidth = 28;
}

ListRow ListRow::section(QString id, QString title, int height, int inset)
{
    ListRow row;
    row.id = std::move(id);
    row.kind = Kind::Section;
    row.text = std::move(title);
    row.height = height;
    row.inset = inset;
    // Keeps the heading from being tinted under the pointer.
    row.interactive = false;
    return row;
}

void paintListRow(
    QPainter &p, const QRect &rect, const ListRow &row, bool hovered, const QFont &base, const config::Theme &theme)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (row.kind == ListRow::Kind::Section) {
        p.setFont(fontFor(TextRole::Section, base));
        p.setPen(textColor(TextColor::Muted, theme));
        const QRect text = rect.adjusted(16, 0, -8, -4);
        p.drawText(
            text, Qt::AlignBottom | Qt::AlignLeft, p.fontMetrics().elidedText(row.text, Qt::ElideRight, text.width()));
        p.restore();
        return;
    }
    const QRect inner = rect.adjusted(row.inset, 0, -row.inset, 0);
    if (row.selected || (hovered && row.interactive)) {
        p.setPen(Qt::NoPen);
        // Selection wins over hovering, so a selected row looks the same with the pointer on it.
        p.setBrush(config::withOpacity(theme.extension.accent, row.selected ? 0.22 : 0.10));
        p.drawRoundedRect(QRectF(inner).adjusted(6, 1, -6, -1), 6, 6);
    }
    const bool strong = row.selected || row.unread;
    QColor ink = theme.onSurface;
    // Selected or unread lifts a quiet row to the full colour, while a muted row stays muted and
    // just gets the heavier weight.
    if (row.tone == ListRow::Tone::Quiet && !strong)
        ink = config::withOpacity(theme.onSurface, 0.7);
    else if (row.tone == ListRow::Tone::Muted)
        ink = theme.extension.mutedForeground;
    int x = inner.left() + 14;
    if (row.avatar) {
        const double side = row.avatarRadius * 2;
        const QRectF circle(inner.left() + 8, inner.top() + (inner.height() - side) / 2, side, side);
        p.setFont(base);
        paintAvatar(p, circle, *row.avatar, theme);
        // With the default radius of 16 and no inset the circle spans 8 to 40, so the text starts
        // at 50.
        x = int(circle.right()) + 10;
    } else if (!row.glyph.isEmpty()) {
        p.setFont(base);
        p.setPen(theme.extension.mutedForeground);
        p.drawText(QRect(x, inner.top(), kGlyphWidth - 8, inner.height()), Qt::AlignVCenter | Qt::AlignLeft, row.glyph);
        x += kGlyphWidth - 6;
    }
    QFont f = base;
    f.setWeight(strong ? QFont::DemiBold : QFont::Normal);
    p.setFont(f);
    p.setPen(ink);
    const QSize badge = row.bot ? botBadgeSize(base) : QSize();
    // In a row from 0 to 239 with text at 14 there are 215 pixels; a tag 30 wide takes 36 with its
    // gap and leaves 179.
    const int room = inner.right() - 10 - x - (row.bot ? badge.width() + 6 : 0);
    const QString shown = p.fontMetrics().elidedText(row.text, Qt::ElideRight, std::max(0, room));
    p.drawText(QRect(x, inner.top(), std::max(0, room), inner.height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    if (row.bot) {
        // Measured on the shortened text in the font still set on the painter, so the tag sits
        // right behind the last visible letter.
        const int after = x + p.fontMetrics().horizontalAdvance(shown) + 6;
        paintBotBadge(p, QPointF(after, inner.top() + (inner.height() - badge.height()) / 2.0), base);
    }
    if (row.unread && !row.selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme.onSurface);
        // Placed from the full `rect`, not the inset one, so the dots of all rows line up at the
        // list's edge.
        p.drawEllipse(QPointF(rect.left() + 2, inner.center().y() + 0.5), 4, 4);
    }
    p.restore();
}

} // namespace quenli::ui::kit
