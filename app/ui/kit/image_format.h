#pragma once

#include <QByteArray>
#include <QImage>

namespace quenli::ui::kit {

/// The format `bytes` are in, told from their first bytes, for the formats
/// pictures reach the app in (PNG, JPEG, GIF, WebP); null for any other.
const char *imageFormatOf(const QByteArray &bytes);

/// The picture in `bytes` (null when they hold none). Qt, left to find the
/// format itself or even told it, loads every image plug-in it has to ask
/// each; a format told from the bytes loads only its own.
QImage decodedImage(const QByteArray &bytes);

} // namespace quenli::ui::kit
