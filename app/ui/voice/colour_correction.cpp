#include "ui/voice/colour_correction.h"

#include <algorithm>
#include <cmath>

namespace quenli::ui::voice {

namespace {
int channel(const ColourMatrix &m, int row, double r, double g, double b, double a)
{
    const double *line = m.data() + row * 5;
    const double value = line[0] * r + line[1] * g + line[2] * b + line[3] * a + line[4];
    return std::clamp(int(std::lround(value)), 0, 255);
}
} // namespace

double videoSaturation(bool hdrDisplay)
{
    return hdrDisplay ? 0.55 : 0.85;
}

ColourMatrix desaturationMatrix(double s)
{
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
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb px = line[x];
            const double r = qRed(px), g = qGreen(px), b = qBlue(px), a = qAlpha(px);
            line[x] = qRgba(channel(matrix, 0, r, g, b, a), channel(matrix, 1, r, g, b, a),
                channel(matrix, 2, r, g, b, a), channel(matrix, 3, r, g, b, a));
        }
    }
    return out;
}

} // namespace quenli::ui::voice
