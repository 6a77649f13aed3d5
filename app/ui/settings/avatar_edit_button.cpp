/*
 * A clickable avatar built from two stacked children: the picture, and an adornment that paints a
 * camera badge or, while busy, a turning ring. `setBusy` switches between them and runs the timer
 * that advances the angle the adornment reads. Clicks are handled by the button itself and become
 * `tapped` only while it is not busy.
 */
#include "ui/settings/avatar_edit_button.h"

#include "config/theme_manager.h"
#include "ui/settings/settings_icons.h"

#include <QMouseEvent>
#include <QPainter>

namespace quenli::ui::settings {

/// Drawn over the avatar: the badge or the ring. Clicks pass to the button.
class AvatarAdornment final : public QWidget {
public:
    explicit AvatarAdornment(AvatarEditButton &button)
        : QWidget(&button)
        , m_button(button)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const config::Theme &theme = m_button.m_theme.current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        if (m_button.m_busy) {
            const double side = 28;
            const QRectF ring(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
            p.setPen(QPen(theme.extension.accent, 2, Qt::SolidLine, Qt::RoundCap));
            // Qt counts arcs in sixteenths of a degree, counter-clockwise. The negated start makes
            // the ring turn clockwise, and 270 * 16 leaves a quarter open.
            p.drawArc(ring, -m_button.m_spinAngle * 16, 270 * 16);
            return;
        }
        const double badge = 28;
        const QRectF circle(box.right() - badge, box.bottom() - badge, badge, badge);
        p.setPen(Qt::NoPen);
        p.setBrush(theme.extension.panelBackground);
        p.drawEllipse(circle);
        paintSettingsIcon(p, SettingsIcon::Camera, circle.adjusted(6, 6, -6, -6), theme.extension.mutedForeground);
    }

private:
    AvatarEditButton &m_button;
};

AvatarEditButton::AvatarEditButton(config::ThemeManager &theme, kit::AvatarPictures *pictures, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_avatar(new kit::Avatar(theme, this))
    , m_adornment(new AvatarAdornment(*this))
{
    setObjectName(QStringLiteral("profile.avatar"));
    m_avatar->setPictures(pictures);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    connect(&m_theme, &config::ThemeManager::themeChanged, m_adornment, qOverload<>(&QWidget::update));
}

QSize AvatarEditButton::sizeHint() const
{
    return m_avatar->sizeHint();
}

void AvatarEditButton::setAvatar(const kit::AvatarModel &model, double radius)
{
    m_avatar->setRadius(radius);
    m_avatar->setModel(model);
    // Measured again after the radius and model are set, since the size hint comes from the
    // avatar.
    setFixedSize(sizeHint());
}

void AvatarEditButton::setBusy(bool busy)
{
    // A repeated call changes nothing, so the ring keeps turning evenly.
    if (busy == m_busy)
        return;
    m_busy = busy;
    setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
    if (busy && !m_spinTimer)
        m_spinTimer = startTimer(16);
    else if (!busy && m_spinTimer) {
        killTimer(m_spinTimer);
        // Zero means no timer is running, which lets the next busy spell start one.
        m_spinTimer = 0;
    }
    m_adornment->update();
}

void AvatarEditButton::resizeEvent(QResizeEvent *)
{
    m_avatar->setGeometry(rect());
    m_adornment->setGeometry(rect());
    // Keeps the badge or ring above the picture.
    m_adornment->raise();
}

void AvatarEditButton::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_spinTimer)
        return QWidget::timerEvent(event);
    // 8 degrees every 16 milliseconds: 45 steps, about 720 milliseconds, make a full turn.
    m_spinAngle = (m_spinAngle + 8) % 360;
    m_adornment->update();
}

void AvatarEditButton::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press keeps it from going on to the parent and brings the release here.
    event->accept();
}

void AvatarEditButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the button cancels the click.
    if (event->button() == Qt::LeftButton && !m_busy && rect().contains(event->position().toPoint()))
        emit tapped();
}

} // namespace quenli::ui::settings
