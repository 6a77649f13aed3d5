#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>

class QPainter;

namespace quenli::ui::settings {

/// The line icons of the settings and profile screens beyond the kit's glyphs.
enum class SettingsIcon {
    Microphone,
    Speaker,
    VideoCamera,
    SpatialAudioOff,
    NoiseAware,
    MagicWand,
    Filter,
    Keyboard,
    Camera,
    Globe,
};

void paintSettingsIcon(QPainter &p, SettingsIcon icon, const QRectF &box, const QColor &color);
/// The icon as a pixmap of `side` pixels (the rows' leading icons).
QPixmap settingsIconPixmap(SettingsIcon icon, const QColor &color, int side, qreal devicePixelRatio = 1);

} // namespace quenli::ui::settings
