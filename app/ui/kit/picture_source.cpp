/*
 * Splits a stored path in two: "icons/a/b.png" gives "icons" and "a/b.png", and "icons" alone
 * gives an empty object path.
 */
#include "ui/kit/picture_source.h"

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

} // namespace quenli::ui::kit
