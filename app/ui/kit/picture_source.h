#pragma once

#include <QObject>
#include <QPixmap>
#include <QString>

#include <functional>
#include <optional>

namespace quenli::ui::kit {

/// Where stored pictures that are no avatars (server and extension icons)
/// come from: the address of a stored object (an image transform of
/// `size` × `size`, "cover"), and the loading of an address. `load` calls
/// `done` on the event loop, only while `receiver` lives, with a null pixmap
/// when the picture could not be had. `forget` drops an address whose
/// picture was replaced from every cache, and `onForgotten` tells
/// `receiver`, while it lives, of each address dropped.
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

} // namespace quenli::ui::kit
