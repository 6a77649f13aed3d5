#pragma once

#include "models/user.h"
#include "ui/kit/avatar.h"

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace quenli::config {
class ThemeManager;
}

namespace quenli::ui::kit {

/// Where avatar pictures come from: the address of a stored object (an
/// image transform of `size` × `size`, "cover"), and the loading of an
/// address. `load` calls `done` on the event loop, only while `receiver`
/// lives, with a null pixmap when the picture could not be had. `forget`
/// drops an address whose picture was replaced from every cache, and
/// `onForgotten` tells `receiver`, while it lives, of each address dropped.
struct PictureSource {
    std::function<QString(const QString &bucket, const QString &objectPath, int size)> address;
    std::function<void(const QString &url, QObject *receiver, std::function<void(const QPixmap &)> done)> load;
    std::function<void(const QString &url)> forget;
    std::function<void(QObject *receiver, std::function<void(const QString &url)> forgotten)> onForgotten;
};

/// A stored path split at its first "/": the bucket and the object within it.
struct StoragePath {
    QString bucket;
    QString objectPath;
    bool operator==(const StoragePath &) const = default;
};

/// None for no path or an empty one.
std::optional<StoragePath> splitStoragePath(const std::optional<QString> &path);
/// The side of the picture asked for: four times the radius, halves away from zero.
int avatarPictureSize(double radius);

/// What `QuenliAvatar` shows.
struct QuenliAvatarModel {
    std::optional<QString> avatarPath;
    QString name;
    double radius = 16;
    bool showStatus = false;
    bool isOnline = false;
    std::optional<models::UserStatus> status;

    bool operator==(const QuenliAvatarModel &) const = default;
};

/// The circular user avatar of the navigation: the stored picture when there
/// is one and it has loaded, otherwise the letter circle; with an optional
/// presence dot (the navigation's) at the lower right. Painted as every
/// avatar is, by paintAvatar.
class QuenliAvatar final : public QWidget {
    Q_OBJECT
public:
    QuenliAvatar(config::ThemeManager &theme, std::shared_ptr<const PictureSource> pictures,
        QuenliAvatarModel model = {}, QWidget *parent = nullptr);

    void setModel(QuenliAvatarModel model);
    const QuenliAvatarModel &model() const { return m_model; }
    QString letter() const { return avatarLetter(m_model.name); }
    /// The address asked for, empty without a picture.
    const QString &pictureUrl() const { return m_url; }
    bool hasPicture() const { return !m_picture.isNull(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void request();

    config::ThemeManager &m_theme;
    std::shared_ptr<const PictureSource> m_pictures;
    QuenliAvatarModel m_model;
    QString m_url;
    QImage m_picture;
};

} // namespace quenli::ui::kit
