/*
 * Lays out, paints and hit-tests a wrapping row of emoji boxes. Positions are worked out in
 * layOut: setSlots and resizeEvent store its result in m_boxRects and m_separator, which painting
 * and slotAt then read, while heightForWidth runs it on temporary rectangles. Index i in
 * m_boxRects belongs to index i in m_slots, so the two must change together.
 */
#include "ui/settings/quick_reaction_row.h"

#include "config/theme_manager.h"
#include "ui/kit/emoji_text.h"

#include <QMouseEvent>
#include <QPainter>

namespace quenli::ui::settings {

namespace {

constexpr int kSeparatorHeight = 32;

} // namespace

QuickReactionRow::QuickReactionRow(config::ThemeManager &theme, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
{
    setObjectName(QStringLiteral("settings.quickReactions"));
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
}

void QuickReactionRow::setSlots(const QList<QuickReactionSlot> &boxes)
{
    if (boxes == m_slots)
        return;
    m_slots = boxes;
    // A new list at the same width brings no resize event, so the rectangles are renewed here;
    // updateGeometry then lets the parent layout ask for the height again.
    layOut(width(), &m_boxRects, &m_separator);
    updateGeometry();
    update();
}

// With seven slots at a width of 150, boxes start at x 0, 44 and 88 and the separator at 132; the
// fourth box would end at 139 + 38 = 177, so it opens a second line at y 44. The seventh wraps
// likewise, and the height is 88 + 38 = 126.
int QuickReactionRow::layOut(int width, QList<QRect> *boxes, QRect *separator) const
{
    // Items flow left to right and wrap; each is centred in its line's height.
    struct Item {
        QSize size;
        int slot;
    };
    QList<Item> items;
    for (int i = 0; i < m_slots.size(); ++i) {
        if (m_slots.at(i).separatorBefore)
            items.append({ QSize(1, kSeparatorHeight), -1 });
        items.append({ QSize(kBoxSide, kBoxSide), i });
    }
    boxes->clear();
    boxes->resize(m_slots.size());
    *separator = QRect();
    int x = 0;
    int top = 0;
    int lineHeight = 0;
    QList<std::pair<int, QRect>> line;
    // Vertical positions wait until the line is complete, as its height is known only then: a
    // separator of 32 in a line of 38 moves down by 3.
    auto closeLine = [&] {
        for (auto &[slot, rect] : line) {
            rect.moveTop(top + (lineHeight - rect.height()) / 2);
            if (slot < 0)
                *separator = rect;
            else
                (*boxes)[slot] = rect;
        }
        line.clear();
    };
    for (const Item &item : items) {
        // The test of x lets an item wider than the row start a line instead of wrapping before it
        // and leaving an empty one.
        if (x > 0 && x + item.size.width() > width) {
            closeLine();
            top += lineHeight + kSpacing;
            x = 0;
            lineHeight = 0;
        }
        line.append({ item.slot, QRect(QPoint(x, 0), item.size) });
        x += item.size.width() + kSpacing;
        lineHeight = std::max(lineHeight, item.size.height());
    }
    closeLine();
    return items.isEmpty() ? 0 : top + lineHeight;
}

int QuickReactionRow::heightForWidth(int width) const
{
    QList<QRect> boxes;
    QRect separator;
    return layOut(width, &boxes, &separator);
}

QSize QuickReactionRow::sizeHint() const
{
    const int count = int(m_slots.size());
    // Counts a gap after the last item too: seven boxes give 7 × 44 + 7 = 315, while the items end
    // at 309.
    const int width = count * (kBoxSide + kSpacing) + (count > 3 ? 1 + kSpacing : 0);
    return { width, kBoxSide };
}

void QuickReactionRow::resizeEvent(QResizeEvent *)
{
    layOut(width(), &m_boxRects, &m_separator);
}

int QuickReactionRow::slotAt(QPoint point) const
{
    for (int i = 0; i < m_boxRects.size(); ++i) {
        if (m_boxRects.at(i).contains(point))
            return i;
    }
    return -1;
}

void QuickReactionRow::mouseMoveEvent(QMouseEvent *event)
{
    setCursor(slotAt(event->position().toPoint()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void QuickReactionRow::mouseReleaseEvent(QMouseEvent *event)
{
    const int slot = slotAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && slot >= 0)
        emit slotTapped(slot);
}

void QuickReactionRow::paintEvent(QPaintEvent *)
{
    const config::Theme &theme = m_theme.current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor muted = theme.extension.mutedForeground;
    if (!m_separator.isNull())
        p.fillRect(m_separator, config::withOpacity(muted, 0.2));
    for (int i = 0; i < m_slots.size() && i < m_boxRects.size(); ++i) {
        const QRectF box = QRectF(m_boxRects.at(i)).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(m_slots.at(i).bordered ? QPen(config::withOpacity(theme.extension.accent, 0.3), 1) : Qt::NoPen);
        p.setBrush(config::withOpacity(muted, 0.08));
        p.drawRoundedRect(box, 8, 8);
        // Text is drawn with the pen, so the border's pen or Qt::NoPen must be replaced first.
        p.setPen(theme.onSurface);
        p.setFont(kit::emojiFont(font(), 22, m_slots.at(i).emoji));
        p.drawText(m_boxRects.at(i), Qt::AlignCenter, m_slots.at(i).emoji);
    }
}

} // namespace quenli::ui::settings
