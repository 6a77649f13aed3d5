/*
 * Draws the friend being rung: an avatar with "Ringing..." below it, a name bar and an outline
 * that pulses. An endless animation stores its value in m_pulse and asks for a repaint, and
 * paintEvent draws the whole tile from the stored name, path and pulse. Theme changes and pictures
 * that become ready also just ask for a repaint.
 */
#include "ui/voice/ringing_tile.h"

#include "config/theme_manager.h"
#include "ui/kit/avatar.h"
#include "ui/kit/avatar_pictures.h"
#include "ui/voice/video_tile.h"

#include <QPainter>
#include <QPainterPath>

namespace quenli::ui::voice {

namespace {
const QColor kRingingOrange(0xFFFF9800);
}

RingingTile::RingingTile(config::ThemeManager &theme, kit::AvatarPictures *pictures, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_pictures(pictures)
{
    setObjectName(QStringLiteral("ringingTile"));
    m_pulseAnimation.setStartValue(0.0);
    m_pulseAnimation.setKeyValueAt(0.5, 1.0);
    m_pulseAnimation.setEndValue(0.0);
    // Up in 1200 ms and down in 1200 ms. Start and end are equal, so the endless loop has no jump.
    m_pulseAnimation.setDuration(2 * 1200);
    m_pulseAnimation.setLoopCount(-1);
    connect(&m_pulseAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_pulse = value.toDouble();
        update();
    });
    m_pulseAnimation.start();
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
    if (m_pictures)
        connect(m_pictures, &kit::AvatarPictures::pictureReady, this, qOverload<>(&QWidget::update));
}

void RingingTile::setFriend(const QString &name, const std::optional<QString> &avatarPath)
{
    m_name = name;
    m_avatarPath = avatarPath;
    update();
}

void RingingTile::paintEvent(QPaintEvent *)
{
    const auto &theme = m_theme.current();
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // One pixel in, so that the 2-pixel outline centred on this edge still fits in the widget.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    clipToTile(p, box);
    p.fillRect(box, theme.extension.titleBarBackground);

    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(QFont::Medium);
    const int textHeight = QFontMetrics(f).height();
    // Centres circle, gap and text as one block. With a text height of 16 and the centre at 100,
    // the block is 88 high: the circle spans 56 to 120 and the text 128 to 144.
    const double top = box.center().y() - (64 + 8 + textHeight) / 2.0;
    const QRectF circle(box.center().x() - 32, top, 64, 64);
    kit::AvatarModel avatar;
    avatar.name = m_name;
    avatar.path = m_avatarPath;
    const QImage picture = (m_pictures && m_avatarPath) ? m_pictures->picture(*m_avatarPath, 32) : QImage();
    kit::paintAvatar(p, circle, avatar, theme, picture);
    p.setFont(f);
    p.setPen(config::withOpacity(kRingingOrange, 0.9));
    p.drawText(QRectF(box.left(), circle.bottom() + 8, box.width(), textHeight), Qt::AlignCenter,
        QStringLiteral("Ringing..."));
    paintTileNameBar(p, box, m_name);

    // The outline is drawn unclipped, as half its width lies outside `box`.
    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
    // The opacity swings between 0.15 and 0.30, so the outline never vanishes.
    p.setPen(QPen(config::withOpacity(kRingingOrange, 0.15 + 0.15 * m_pulse), 2));
    p.drawRoundedRect(box, 8, 8);
}

} // namespace quenli::ui::voice
