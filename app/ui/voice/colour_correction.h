#pragma once

#include <QImage>

#include <array>

namespace quenli::ui::voice {

/// A 4 × 5 colour matrix, rows R, G, B, A, columns R, G, B, A and an offset
/// (0..255), as the renderer applies it to every pixel.
using ColourMatrix = std::array<double, 20>;

/// Video is drawn a little desaturated; an HDR display needs more of it.
double videoSaturation(bool hdrDisplay);
/// Keeps `saturation` of each colour and mixes in the rest as its luminance.
ColourMatrix desaturationMatrix(double saturation);
/// `image` with `matrix` applied to every pixel. Costly on a large image:
/// tiles make their pictures off the UI thread (TilePictures).
QImage colourCorrected(const QImage &image, const ColourMatrix &matrix);

} // namespace quenli::ui::voice
