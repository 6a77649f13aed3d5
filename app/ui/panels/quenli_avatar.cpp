/*
 * Paints a round letter avatar with an optional presence dot. The setters that affect the drawing
 * store a value and schedule a repaint, and paintEvent reads the theme afresh each time, so a
 * theme change needs just another update. The radius drives the rest: widget size, letter size and
 * dot size all derive from it.
 */
#include "ui/panels/quenli_avatar.h"

#include "config/theme_manager.h"

#include <QPainter>

#include <cmath>

namespace quenli::ui::panels {

QuenliAvatar::QuenliAvatar(config::ThemeManager &theme, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
{
    // Clicks and hovers pass through to the widget underneath, so an avatar inside a button or row
    // doesn't swallow them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Applies the default radius of 16, giving a fixed size of 32 by 32 until a caller changes it.
    setRadius(m_radius);
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
}

void QuenliAvatar::setName(const QString &name)
{
    m_name = name;
    update();
}

void QuenliAvatar::setRadius(double radius)
{
    m_radius = radius;
    // Rounding up keeps a fractional circle inside the widget: radius 16.3 needs 32.6 pixels and
    // gets 33.
    const int side = int(std::ceil(radius * 2));
    setFixedSize(side, side);
    update();
}

void QuenliAvatar::setShowStatus(bool show)
{
    m_showStatus = show;
    update();
}

void QuenliAvatar::setOnline(bool online)
{
    m_online = online;
    update();
}

void QuenliAvatar::setStatus(std::optional<models::UserStatus> status)
{
    m_status = status;
    update();
}

void QuenliAvatar::setUser(const models::User &user)
{
    m_avatarPath = user.avatarPath;
    // setName also schedules the repaint, so none is needed here.
    setName(user.displayName.isEmpty() ? user.username : user.displayName);
}

QString QuenliAvatar::letterFor(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
}

QSize QuenliAvatar::sizeHint() const
{
    const int side = int(std::ceil(m_radius * 2));
    return { side, side };
}

void QuenliAvatar::paintEvent(QPaintEvent *)
{
    const auto &ext = m_theme.current().extension;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(0, 0, m_radius * 2, m_radius * 2);
    p.setPen(Qt::NoPen);
    p.setBrush(config::withOpacity(ext.mutedForeground, 0.25));
    p.drawEllipse(circle);
    QFont f = font();
    // Radius 16 gives 12.8, rounded to 13 pixels. The lower bound of 1 is there because Qt
    // requires a pixel size above zero.
    f.setPixelSize(std::max(1, int(std::lround(m_radius * 0.8))));
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(ext.accent);
    p.drawText(circle, Qt::AlignCenter, letter());
    if (m_showStatus) {
        // Radius 16 gives a dot of 9.6 pixels; radius 8 would give 4.8 and is raised to 6 so the
        // dot stays visible. The outline in the page colour sets it off from the circle.
        const double dot = std::max(6.0, m_radius * 0.6);
        const QRectF at(circle.right() - dot, circle.bottom() - dot, dot, dot);
        p.setPen(QPen(m_theme.current().pageBackground, 2));
        p.setBrush(presenceColor(m_online, m_status));
        p.drawEllipse(at);
    }
}

// The online flag is tested first, so a stored status has no effect while it is false. Online
// without a status counts as Online.
QColor presenceColor(bool online, std::optional<models::UserStatus> status)
{
    if (!online)
        return QColor(0xFF747F8D);
    switch (status.value_or(models::UserStatus::Online)) {
    case models::UserStatus::Online:
        return QColor(0xFF3BA55D);
    case models::UserStatus::Idle:
        return QColor(0xFFFAA81A);
    case models::UserStatus::Dnd:
        return QColor(0xFFED4245);
    case models::UserStatus::Invisible:
    case models::UserStatus::Offline:
        break;
    }
    return QColor(0xFF747F8D);
}

} // namespace quenli::ui::panels
