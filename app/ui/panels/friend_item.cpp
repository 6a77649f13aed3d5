/*
 * Paints a direct-message row by hand: a highlight, the friend's avatar, the name and up to three
 * marks after it. setModel stores the new state and schedules a repaint, and paintEvent works out
 * the whole layout again from the model, the current theme and the widget's width. Theme changes
 * and newly ready pictures also just trigger a repaint, so nothing drawn is cached in the row.
 */
#include "ui/panels/friend_item.h"

#include "config/theme_manager.h"
#include "ui/kit/avatar.h"
#include "ui/kit/avatar_pictures.h"
#include "ui/kit/nav_glyphs.h"
#include "ui/kit/text_styles.h"
#include "ui/panels/icons.h"
#include "ui/panels/panel_deps.h"

#include <QPainter>

namespace quenli::ui::panels {

namespace {

constexpr double kAvatarRadius = 16;
constexpr double kMark = 14;

} // namespace

FriendItem::FriendItem(config::ThemeManager &theme, kit::AvatarPictures *pictures, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_pictures(pictures)
{
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the row when the pointer enters or leaves, which the underMouse test in
    // paintEvent depends on.
    setAttribute(Qt::WA_Hover);
    setFixedHeight(kRowHeight);
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
    // The signal is not filtered by path: a ready picture repaints the row, and paintEvent then
    // asks the picture store again.
    if (m_pictures)
        connect(m_pictures, &kit::AvatarPictures::pictureReady, this, qOverload<>(&QWidget::update));
}

void FriendItem::setModel(const FriendItemModel &model)
{
    if (model == m_model)
        return;
    m_model = model;
    setToolTip(kit::plainToolTip(shownName(m_model.user)));
    update();
}

QSize FriendItem::sizeHint() const
{
    return { 200, kRowHeight };
}

void FriendItem::paintEvent(QPaintEvent *)
{
    const auto &theme = m_theme.current();
    const QColor muted = theme.extension.mutedForeground;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF row = QRectF(8, 1, width() - 16, kRowHeight - 2);
    if (m_model.isSelected || underMouse()) {
        p.setPen(Qt::NoPen);
        // Selection wins over hover, so pointing at the selected row does not change its shade.
        p.setBrush(config::withOpacity(muted, m_model.isSelected ? 0.15 : 0.08));
        p.drawRoundedRect(row, 4, 4);
    }
    const QString name = shownName(m_model.user);
    const kit::AvatarModel avatar { name, m_model.user.avatarPath, true, m_model.isOnline, m_model.status };
    const QRectF circle(row.left() + 8, row.center().y() - kAvatarRadius, 2 * kAvatarRadius, 2 * kAvatarRadius);
    const QImage picture = m_pictures && m_model.user.avatarPath
        ? m_pictures->picture(*m_model.user.avatarPath, kAvatarRadius)
        : QImage();
    kit::paintAvatar(p, circle, avatar, theme, picture);

    // The marks follow the name; a long name gives way to them.
    const double mid = row.center().y();
    const bool unread = m_model.showsUnread();
    // Space for the marks is set aside before the name is elided. At width 200 the row spans 8 to
    // 192 and the name starts at 60, leaving 124; a call mark (18) and an unread dot (12) cut that
    // to 94.
    const double marks = (m_model.isInCall ? kMark + 4 : 0) + (m_model.isMuted ? kMark + 4 : 0) + (unread ? 8 + 4 : 0);
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(unread ? QFont::Bold : QFont::Normal);
    p.setFont(f);
    p.setPen(unread ? theme.extension.accent : muted);
    const QFontMetricsF metrics(f);
    const double left = circle.right() + 12;
    // The lower bound of zero covers a widget too narrow for the avatar and marks.
    const double room = std::max(0.0, row.right() - 8 - left - marks);
    const QString shown = metrics.elidedText(name, Qt::ElideRight, room);
    p.drawText(QRectF(left, row.top(), room, row.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);

    // Marks follow the text as drawn, so they sit close to a short name. In the example above with
    // a name that fills its 94, x starts at 158, the phone ends at 172 and the dot runs from 176
    // to 184, exactly the inner right edge.
    double x = left + std::min(room, metrics.horizontalAdvance(shown)) + 4;
    if (m_model.isInCall) {
        paintIcon(p, Icon::Phone, QRectF(x, mid - kMark / 2, kMark, kMark), QColor::fromRgba(kInCallGreen));
        // x moves on only for marks that are drawn, so an absent one leaves no gap.
        x += kMark + 4;
    }
    if (m_model.isMuted) {
        kit::paintNavGlyph(
            p, kit::NavGlyph::BellOff, QRectF(x, mid - kMark / 2, kMark, kMark), config::withOpacity(muted, 0.5));
        x += kMark + 4;
    }
    if (unread) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme.extension.accent);
        p.drawEllipse(QRectF(x, mid - 4, 8, 8));
    }
}

} // namespace quenli::ui::panels
