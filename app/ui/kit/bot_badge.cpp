/*
 * Measures and paints the "BOT" tag, as a widget or with another painter, using one font helper
 * for both steps so that the text fits the box.
 */
#include "ui/kit/bot_badge.h"

#include <QFontMetrics>
#include <QPainter>

namespace quenli::ui::kit {

namespace {

const QString kText = QStringLiteral("BOT");

QFont badgeFont(QFont base)
{
    base.setPixelSize(9);
    base.setWeight(QFont::Bold);
    base.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    return base;
}

} // namespace

QSize botBadgeSize(const QFont &base)
{
    const QFontMetrics metrics(badgeFont(base));
    // The text is centred later, so the additions become 4 pixels of padding at each side and 1
    // above and below.
    return { metrics.horizontalAdvance(kText) + 8, metrics.height() + 2 };
}

void paintBotBadge(QPainter &p, QPointF at, const QFont &base)
{
    const QRectF box(at, botBadgeSize(base));
    // Keeps the tag's font, pen and brush from leaking into whatever the caller paints next.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(kBotBadgeColor));
    p.drawRoundedRect(box, 3, 3);
    p.setFont(badgeFont(base));
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, kText);
    p.restore();
}

BotBadge::BotBadge(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("botBadge"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
}

QSize BotBadge::sizeHint() const
{
    return botBadgeSize(font());
}

void BotBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintBotBadge(p, QPointF(0, 0), font());
}

} // namespace quenli::ui::kit
