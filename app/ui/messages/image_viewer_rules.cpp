/*
 * Holds the zoom arithmetic and the naming of downloads as plain functions without widgets or
 * state. Scales are read from the transform itself, so zooming and the zoomed test share one
 * measure.
 */
#include "ui/messages/image_viewer_rules.h"

#include <algorithm>
#include <cmath>

namespace quenli::ui::messages {

namespace {

constexpr double kZoomStep = 1.5;
constexpr double kMinScale = 0.5;
constexpr double kMaxScale = 5.0;
constexpr double kZoomedAbove = 1.05;

} // namespace

double largestScale(const QTransform &t)
{
    // The lengths of the two transformed axes, so a rotation does not change the result.
    return std::sqrt(std::max(t.m11() * t.m11() + t.m12() * t.m12(), t.m21() * t.m21() + t.m22() * t.m22()));
}

QTransform zoomedIn(const QTransform &current, QSizeF area)
{
    const double scale = largestScale(current);
    // Guards the division below.
    if (scale <= 0)
        return current;
    // From scale 4 the step asks for 6, gets 5, and f is 1.25; at 5 it is 1 and nothing moves.
    const double target = std::clamp(scale * kZoomStep, kMinScale, kMaxScale);
    const double f = target / scale;
    const double cx = area.width() / 2;
    const double cy = area.height() / 2;
    // Keeps the centre in place: for a width of 768 and f = 1.5 the offset is 384 - 576 = -192.
    const QTransform about(f, 0, 0, f, cx - f * cx, cy - f * cy);
    // Points go through the current transform first, then the new scaling.
    return current * about;
}

bool isZoomed(const QTransform &transform)
{
    return largestScale(transform) > kZoomedAbove;
}

DownloadTarget downloadTargetFor(const QString &fileName)
{
    DownloadTarget target;
    // The last dot decides: "a.tar.gz" gives "a.tar" and "gz".
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    target.extension = dot < 0 ? QStringLiteral("png") : fileName.mid(dot + 1).toLower();
    target.suggestedName = dot < 0 ? fileName : fileName.left(dot);
    if (target.extension == u"png")
        target.mimeType = QStringLiteral("image/png");
    else if (target.extension == u"jpg" || target.extension == u"jpeg")
        target.mimeType = QStringLiteral("image/jpeg");
    else if (target.extension == u"gif")
        target.mimeType = QStringLiteral("image/gif");
    else
        target.mimeType = QStringLiteral("application/octet-stream");
    return target;
}

QStringList saveFiltersFor(const DownloadTarget &target)
{
    const QString all = QStringLiteral("All files (*)");
    if (target.mimeType == u"application/octet-stream")
        return { QStringLiteral("*.") + target.extension + QStringLiteral(" files (*.") + target.extension
                + QLatin1Char(')'),
            all };
    // The label comes from the type, the pattern from the extension: "jpg" gives "JPEG image
    // (*.jpg)".
    const QString kind = target.mimeType.mid(target.mimeType.indexOf(QLatin1Char('/')) + 1).toUpper();
    return { kind + QStringLiteral(" image (*.") + target.extension + QLatin1Char(')'), all };
}

} // namespace quenli::ui::messages
