/*
 * Paints a small rounded tag in a fixed size measured from the same bold 9-pixel font that draws
 * its text, so that the box and the label agree.
 */
#include "ui/panels/bot_badge.h"

#include <QFontMetrics>
#include <QPainter>

namespace quenli::ui::panels {

namespace {
const QString kText = QStringLiteral("BOT");
}

BotBadge::BotBadge(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("botBadge"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
}

QFont BotBadge::badgeFont() const
{
    QFont f = font();
    f.setPixelSize(9);
    f.setWeight(QFont::Bold);
    return f;
}

QSize BotBadge::sizeHint() const
{
    const QFontMetrics metrics(badgeFont());
    // 4 pixels of padding at each side and 1 above and below, as the text is drawn centred in the
    // box.
    return { metrics.horizontalAdvance(kText) + 8, metrics.height() + 2 };
}

void BotBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(kColor));
    p.drawRoundedRect(rect(), 3, 3);
    p.setFont(badgeFont());
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, kText);
}

} // namespace quenli::ui::panels
