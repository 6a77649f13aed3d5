/*
 * Shows a user's picture in a circle and keeps it in step with a model. A new model resizes the
 * widget if the radius changed, then its stored path is turned into an address, and a load starts
 * only when that address differs from the last one. The answer comes back through a callback that
 * stores the picture and repaints; until then painting goes on with a null image.
 */
#include "ui/kit/quenli_avatar.h"

#include "config/theme_manager.h"

#include <QPainter>

#include <cmath>

namespace quenli::ui::kit {

std::optional<StoragePath> splitStoragePath(const std::optional<QString> &path)
{
    if (!path || path->isEmpty())
        return std::nullopt;
    const qsizetype slash = path->indexOf(QLatin1Char('/'));
    if (slash < 0)
        return StoragePath { *path, QString() };
    // Later slashes stay in the object: "a/b/c.png" gives bucket "a" and object "b/c.png".
    return StoragePath { path->left(slash), path->mid(slash + 1) };
}

int avatarPictureSize(double radius)
{
    return int(std::lround(4 * radius));
}

QuenliAvatar::QuenliAvatar(config::ThemeManager &theme, std::shared_ptr<const PictureSource> pictures,
    QuenliAvatarModel model, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_pictures(std::move(pictures))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&m_theme, &config::ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
    // Differs from any usable radius, so the first setModel never returns early and sets the fixed
    // size even for a default model.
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
    // A change of name or presence alone ends here and keeps the picture already loaded.
    if (url == m_url)
        return;
    // Set before the load, because the callback compares against it to tell a current answer from
    // a late one.
    m_url = url;
    m_picture = QImage();
    if (url.isEmpty() || !m_pictures->load)
        return;
    QPointer<QuenliAvatar> guard(this);
    m_pictures->load(url, this, [guard, url](const QPixmap &picture) {
        // A late answer for an address no longer shown is dropped.
        if (!guard || guard->m_url != url)
            return;
        guard->m_picture = picture.toImage();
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
    const double side = m_model.radius * 2;
    const AvatarModel avatar { .name = m_model.name,
        .path = m_model.avatarPath,
        .showStatus = m_model.showStatus,
        .online = m_model.isOnline,
        .status = m_model.status };
    QPainter p(this);
    p.setFont(font());
    paintAvatar(p, QRectF(0, 0, side, side), avatar, m_theme.current(), m_picture, navigationPresence());
}

} // namespace quenli::ui::kit
