#include "ui/panels/channel_item.h"

#include "config/theme_manager.h"
#include "ui/kit/avatar.h"
#include "ui/kit/avatar_pictures.h"
#include "ui/kit/nav_glyphs.h"
#include "ui/panels/icons.h"

#include <QPainter>

namespace quenli::ui::panels {

namespace {

constexpr double kAvatarRadius = 10;

} // namespace

ChannelItem::ChannelItem(config::ThemeManager &theme, kit::AvatarPictures *pictures, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_pictures(pictures)
{
    setCursor(Qt::PointingHandCursor);
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
    if (m_pictures)
        connect(m_pictures, &kit::AvatarPictures::pictureReady, this, qOverload<>(&QWidget::update));
}

void ChannelItem::setModel(const ChannelRowModel &model)
{
    if (model == m_model)
        return;
    m_model = model;
    setToolTip(m_model.channel.name);
    // Participants joining or leaving change the row's height.
    setFixedHeight(sizeHint().height());
    update();
}

QSize ChannelItem::sizeHint() const
{
    return { 200, kRowHeight + int(m_model.participants.size()) * kParticipantHeight };
}

void ChannelItem::paintEvent(QPaintEvent *)
{
    const auto &theme = m_theme.current();
    const QColor muted = theme.extension.mutedForeground;
    const QColor green = QColor::fromRgba(kJoinedGreen);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF row = QRectF(8, 1, width() - 16, kRowHeight - 2);
    if (m_model.selected || m_model.joined) {
        p.setPen(Qt::NoPen);
        p.setBrush(config::withOpacity(m_model.selected ? theme.extension.accent : green, 0.15));
        p.drawRoundedRect(row, 4, 4);
    }
    const QColor iconColor = m_model.joined ? green : m_model.selected ? theme.extension.accent : muted;
    const bool voice = m_model.channel.type == models::ChannelType::Voice;
    paintIcon(p, voice ? Icon::Speaker : Icon::Hash, QRectF(row.left() + 8, row.center().y() - 8, 16, 16), iconColor);

    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(m_model.unread ? QFont::Bold : QFont::Normal);
    p.setFont(f);
    const QColor nameColor = m_model.joined ? green : (m_model.selected || m_model.unread) ? theme.onSurface : muted;
    double right = row.right() - 8;
    if (m_model.unread)
        right -= 16;
    const double nameLeft = row.left() + 32;
    const double markRoom = m_model.muted ? 20 : 0;
    const QFontMetricsF metrics(f);
    const QString name = metrics.elidedText(m_model.channel.name, Qt::ElideRight, right - nameLeft - markRoom);
    p.setPen(nameColor);
    p.drawText(QRectF(nameLeft, row.top(), right - nameLeft, row.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
    if (m_model.muted) {
        const double x = nameLeft + metrics.horizontalAdvance(name) + 6;
        kit::paintNavGlyph(
            p, kit::NavGlyph::BellOff, QRectF(x, row.center().y() - 7, 14, 14), config::withOpacity(muted, 0.5));
    }
    if (m_model.unread) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme.extension.accent);
        p.drawEllipse(QRectF(row.right() - 16, row.center().y() - 4, 8, 8));
    }
    for (qsizetype i = 0; i < m_model.participants.size(); ++i)
        paintParticipant(p, m_model.participants.at(i),
            QRectF(row.left() + 24, kRowHeight + i * kParticipantHeight, row.width() - 24, kParticipantHeight));
}

void ChannelItem::paintParticipant(QPainter &p, const models::VoicePresenceEntry &entry, const QRectF &line)
{
    const auto &theme = m_theme.current();
    kit::AvatarModel avatar;
    avatar.name = entry.username;
    avatar.path = entry.avatarPath;
    const QRectF circle(line.left(), line.center().y() - kAvatarRadius, 2 * kAvatarRadius, 2 * kAvatarRadius);
    const QImage picture
        = (m_pictures && entry.avatarPath) ? m_pictures->picture(*entry.avatarPath, kAvatarRadius) : QImage();
    kit::paintAvatar(p, circle, avatar, theme, picture);
    QFont f = font();
    f.setPixelSize(13);
    p.setFont(f);
    p.setPen(theme.extension.mutedForeground);
    const double right = line.right() - 4;
    const QRectF text(circle.right() + 8, line.top(), right - circle.right() - 12, line.height());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(f).elidedText(entry.username, Qt::ElideRight, text.width()));
}

} // namespace quenli::ui::panels
