/*
 * Pulls colours towards their luminance by way of a matrix and applies such a matrix to a whole
 * image on the CPU. A saturation factor becomes matrix rows, and each row is tabulated once per
 * image before the pixels are visited. Nothing is kept between calls.
 */
#include "ui/voice/colour_correction.h"

#include <algorithm>
#include <cmath>

namespace quenli::ui::voice {

double videoSaturation(bool hdrDisplay)
{
    return hdrDisplay ? 0.55 : 0.85;
}

ColourMatrix desaturationMatrix(double s)
{
    // The three weights add up to 1, so each colour row adds up to 1 and greys stay as they are.
    // With s = 0.85, r is 0.03189: pure red 255 gives red 225 and green 8.
    const double r = 0.2126 * (1 - s);
    const double g = 0.7152 * (1 - s);
    const double b = 0.0722 * (1 - s);
    return {
        r + s, g, b, 0, 0, //
        r, g + s, b, 0, 0, //
        r, g, b + s, 0, 0, //
        0, 0, 0, 1, 0, //
    };
}

QImage colourCorrected(const QImage &image, const ColourMatrix &matrix)
{
    if (image.isNull())
        return image;
    // Fixed point, 16 fraction bits: each output channel is four table
    // look-ups and an offset rather than a row of floating-point products.
    constexpr int kShift = 16;
    std::array<std::array<std::array<qint32, 256>, 4>, 4> terms {};
    std::array<qint32, 4> offsets {};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            for (int value = 0; value < 256; ++value)
                terms[row][column][value] = qint32(std::lround(matrix[row * 5 + column] * value * (1 << kShift)));
        }
        // The added half makes the later shift round to the nearest value instead of down.
        offsets[row] = qint32(std::lround(matrix[row * 5 + 4] * (1 << kShift))) + (1 << (kShift - 1));
    }
    const auto channel = [&](int row, int r, int g, int b, int a) {
        const auto &t = terms[row];
        const qint64 sum = qint64(t[0][r]) + t[1][g] + t[2][b] + t[3][a] + offsets[row];
        return int(std::clamp<qint64>(sum >> kShift, 0, 255));
    };
    // An opaque picture stays opaque, so that it is drawn as a plain copy.
    QImage out = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        // The non-const scanLine detaches, so the caller's image stays unchanged even when the
        // conversion only shared its pixels.
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb px = line[x];
            const int r = qRed(px), g = qGreen(px), b = qBlue(px), a = qAlpha(px);
            line[x]
                = qRgba(channel(0, r, g, b, a), channel(1, r, g, b, a), channel(2, r, g, b, a), channel(3, r, g, b, a));
        }
    }
    return out;
}

} // namespace quenli::ui::voice
