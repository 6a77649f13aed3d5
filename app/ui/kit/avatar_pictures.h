#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

namespace quenli::ui::kit {

class NetworkImageCache;

/// The pictures behind avatar paths, shared by every painted row and avatar
/// widget. The wiring gives the address of a path at a pixel size (the
/// public storage address, which only it knows); the image cache loads it.
class AvatarPictures final : public QObject {
    Q_OBJECT
public:
    using AddressFor = std::function<QUrl(const QString &path, int side)>;

    AvatarPictures(NetworkImageCache &images, AddressFor addressFor, QObject *parent = nullptr);

    /// The side in pixels an avatar of `radius` asks for: 4 × radius, rounded.
    static int requestedSide(double radius);
    /// The picture of `path` for an avatar of `radius`, or a null image while
    /// it loads (the load starts) and when it cannot be loaded.
    QImage picture(const QString &path, double radius);

signals:
    /// A picture of `path` has loaded; avatars showing it repaint.
    void pictureReady(const QString &path);

private:
    NetworkImageCache &m_images;
    AddressFor m_addressFor;
    /// The path each requested address is for.
    QHash<QUrl, QString> m_paths;
};

} // namespace quenli::ui::kit
