/*
 * Turns an avatar path and radius into an address for the image cache, and turns the cache's ready
 * signal, which carries only an address, back into the path that avatars compare with.
 */
#include "ui/kit/avatar_pictures.h"

#include "ui/kit/network_image_cache.h"

#include <cmath>

namespace quenli::ui::kit {

AvatarPictures::AvatarPictures(NetworkImageCache &images, AddressFor addressFor, QObject *parent)
    : QObject(parent)
    , m_images(images)
    , m_addressFor(std::move(addressFor))
{
    connect(&m_images, &NetworkImageCache::imageReady, this, [this](const QUrl &url) {
        const auto found = m_paths.constFind(url);
        if (found != m_paths.cend())
            emit pictureReady(*found);
    });
}

int AvatarPictures::requestedSide(double radius)
{
    return std::max(1, int(std::lround(radius * 4)));
}

QImage AvatarPictures::picture(const QString &path, double radius)
{
    if (path.isEmpty() || !m_addressFor)
        return {};
    const QUrl url = m_addressFor(path, requestedSide(radius));
    if (!url.isValid())
        return {};
    // Recorded before the cache is asked, so a ready signal raised during that call would already
    // find its path.
    m_paths.insert(url, path);
    return m_images.image(url);
}

} // namespace quenli::ui::kit
