/*
 * Draws a circular user picture or, without one, a letter on a tinted circle, with an optional
 * presence dot. The free functions do the painting; Avatar keeps a model and a radius and passes
 * them on. setName and setUser change a copy of the model and hand it to setModel, which repaints
 * only on a difference. The picture is not stored: each paint asks AvatarPictures for it, and the
 * ready signal for the same path causes a new paint.
 */
#include "ui/kit/avatar.h"

#include "config/theme_manager.h"
#include "ui/kit/avatar_pictures.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quenli::ui::kit {

QString avatarLetter(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("?");
    // The first code point, so a letter outside the basic plane stays whole.
    const qsizetype length = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    // Upper case can be longer than its source: "ß" becomes "SS".
    return name.left(length).toUpper();
}

// `online` counts only without a status: an online user whose status is Invisible still gets the
// grey.
QColor presenceColor(bool online, std::optional<models::UserStatus> status, const config::Theme &theme)
{
    if (!status)
        return online ? QColor(0xFF4CAF50) : theme.extension.mutedForeground;
    switch (*status) {
    case models::UserStatus::Online:
        return QColor(0xFF4CAF50);
    case models::UserStatus::Idle:
        return QColor(0xFFFF9800);
    case models::UserStatus::Dnd:
        return QColor(0xFFF44336);
    case models::UserStatus::Invisible:
    case models::UserStatus::Offline:
        break;
    }
    return QColor(0xFF9E9E9E);
}

void paintAvatar(
    QPainter &p, const QRectF &circle, const AvatarModel &avatar, const config::Theme &theme, const QImage &picture)
{
    const double radius = circle.width() / 2;
    // The painter may belong to a delegate, so its pen, brush, font and clip are put back at the
    // end.
    p.save();
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    p.setPen(Qt::NoPen);
    if (!picture.isNull()) {
        // Centre square of the picture, filling the circle.
        const double side = std::min(picture.width(), picture.height());
        // A 200 × 100 picture gives side 100 and the source square (50, 0, 100, 100), so nothing
        // is stretched.
        const QRectF source((picture.width() - side) / 2, (picture.height() - side) / 2, side, side);
        QPainterPath clip;
        clip.addEllipse(circle);
        p.setClipPath(clip);
        p.drawImage(circle, picture, source);
        // The clip must end before the dot is drawn, as part of the dot lies outside the circle
        // and would be cut off.
        p.setClipping(false);
    } else {
        p.setBrush(config::withOpacity(theme.extension.mutedForeground, 0.25));
        p.drawEllipse(circle);
        QFont f = p.font();
        // Radius 16 gives 13 pixels; the lower bound is there because a font's pixel size must be
        // above zero.
        f.setPixelSize(std::max(1, int(std::lround(radius * 0.8))));
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(theme.extension.accent);
        p.drawText(circle, Qt::AlignCenter, avatarLetter(avatar.name));
    }
    if (avatar.showStatus) {
        const double dot = radius * 0.55;
        const QRectF at(circle.right() - dot, circle.bottom() - dot, dot, dot);
        p.setPen(QPen(theme.surface, 2));
        p.setBrush(presenceColor(avatar.online, avatar.status, theme));
        p.drawEllipse(at);
    }
    p.restore();
}

Avatar::Avatar(config::ThemeManager &theme, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
{
    // Clicks and hover go through to the widget beneath, so a row reacts over its avatar too.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setRadius(m_radius);
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
}

void Avatar::setModel(AvatarModel model)
{
    if (model == m_model)
        return;
    m_model = std::move(model);
    update();
}

void Avatar::setName(const QString &name)
{
    AvatarModel next = m_model;
    next.name = name;
    setModel(std::move(next));
}

void Avatar::setRadius(double radius)
{
    m_radius = radius;
    // Rounded up so that a fractional radius is not cut: 16.25 needs 32.5 pixels and gets 33.
    const int side = int(std::ceil(radius * 2));
    setFixedSize(side, side);
    update();
}

// Replaces path and name only; the presence fields of the model stay as they were.
void Avatar::setUser(const models::User &user)
{
    AvatarModel next = m_model;
    next.path = user.avatarPath;
    next.name = user.displayName.isEmpty() ? user.username : user.displayName;
    setModel(std::move(next));
}

void Avatar::setPictures(AvatarPictures *pictures)
{
    // Drops the old connection first; otherwise setting the same source twice would repaint twice
    // for each picture.
    if (m_pictures)
        disconnect(m_pictures, nullptr, this, nullptr);
    m_pictures = pictures;
    if (m_pictures) {
        connect(m_pictures, &AvatarPictures::pictureReady, this, [this](const QString &path) {
            if (m_model.path == path)
                update();
        });
    }
    update();
}

// Asking for the picture can start its load, so showsPicture() can do so as well.
QImage Avatar::currentPicture() const
{
    if (!m_pictures || !m_model.path || m_model.path->isEmpty())
        return {};
    return m_pictures->picture(*m_model.path, m_radius);
}

bool Avatar::showsPicture() const
{
    return !currentPicture().isNull();
}

QSize Avatar::sizeHint() const
{
    const int side = int(std::ceil(m_radius * 2));
    return { side, side };
}

void Avatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font());
    paintAvatar(p, QRectF(0, 0, m_radius * 2, m_radius * 2), m_model, m_theme.current(), currentPicture());
}

} // namespace quenli::ui::kit
