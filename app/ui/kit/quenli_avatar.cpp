#include "ui/kit/quenli_avatar.h"

#include "config/theme_manager.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quenli::ui::kit {

std::optional<StoragePath> splitStoragePath(const std::optional<QString> &path)
{
    if (!path || path->isEmpty())
        return std::nullopt;
    const qsizetype slash = path->indexOf(QLatin1Char('/'));
    if (slash < 0)
        return StoragePath { *path, QString() };
    return StoragePath { path->left(slash), path->mid(slash + 1) };
}

int avatarPictureSize(double radius)
{
    return int(std::lround(4 * radius));
}

QColor quenliPresenceColor(std::optional<models::UserStatus> status, bool isOnline, const QColor &mutedForeground)
{
    if (!status)
        return isOnline ? QColor(0xFF4CAF50) : mutedForeground;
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

QuenliAvatar::QuenliAvatar(config::ThemeManager &theme, std::shared_ptr<const PictureSource> pictures,
    QuenliAvatarModel model, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_pictures(std::move(pictures))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
    m_model.radius = -1;
    setModel(std::move(model));
}

void QuenliAvatar::setModel(QuenliAvatarModel model)
{
    if (model == m_model)
        return;
    const bool sized = model.radius != m_model.radius;
    m_model = std::move(model);
    if (sized) {
        const int side = int(std::ceil(m_model.radius * 2));
        setFixedSize(side, side);
    }
    request();
    update();
}

void QuenliAvatar::request()
{
    const auto stored = splitStoragePath(m_model.avatarPath);
    QString url;
    if (stored && m_pictures && m_pictures->address)
        url = m_pictures->address(stored->bucket, stored->objectPath, avatarPictureSize(m_model.radius));
    if (url == m_url)
        return;
    m_url = url;
    m_picture = QPixmap();
    if (url.isEmpty() || !m_pictures->load)
        return;
    QPointer<QuenliAvatar> guard(this);
    m_pictures->load(url, this, [guard, url](const QPixmap &picture) {
        // A late answer for an address no longer shown is dropped.
        if (!guard || guard->m_url != url)
            return;
        guard->m_picture = picture;
        guard->update();
    });
}

QSize QuenliAvatar::sizeHint() const
{
    const int side = int(std::ceil(m_model.radius * 2));
    return { side, side };
}

void QuenliAvatar::paintEvent(QPaintEvent *)
{
    const auto &theme = m_theme.current();
    const double radius = m_model.radius;
    const QRectF circle(0, 0, radius * 2, radius * 2);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setPen(Qt::NoPen);
    if (!m_picture.isNull()) {
        QPainterPath clip;
        clip.addEllipse(circle);
        p.save();
        p.setClipPath(clip);
        p.drawPixmap(circle, m_picture, QRectF(m_picture.rect()));
        p.restore();
    } else {
        p.setBrush(config::withOpacity(theme.extension.mutedForeground, 0.25));
        p.drawEllipse(circle);
        QFont f = font();
        f.setPixelSize(std::max(1, int(std::lround(radius * 0.8))));
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(theme.extension.accent);
        p.drawText(circle, Qt::AlignCenter, letter());
    }
    if (m_model.showStatus) {
        const double dot = radius * 0.55;
        const QRectF at(circle.right() - dot, circle.bottom() - dot, dot, dot);
        p.setPen(QPen(theme.surface, 2));
        p.setBrush(quenliPresenceColor(m_model.status, m_model.isOnline, theme.extension.mutedForeground));
        p.drawEllipse(at);
    }
}

} // namespace quenli::ui::kit
