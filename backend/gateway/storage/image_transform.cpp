/*
 * Turns the width, height, resize mode and quality of a request into a checked ImageTransform, and
 * applies one to image bytes. Query text and token text both end in fromValues(), while JSON has
 * its own type checks; in each case nullopt means a refused value and a side of 0 means it was not
 * given. renderImage() then checks the pixel count, decodes, scales and encodes again, and keeps
 * no state between calls.
 */
#include "gateway/storage/image_transform.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonValue>

#include <algorithm>

namespace quenli::gateway::storage {
namespace {

// Caps each requested side. A side left open may grow to four times this in scaled().
constexpr int kMaxSide = 2000;

std::optional<ResizeMode> parseResize(const QString &text)
{
    // An absent mode means cover, but an unknown one gives nullopt, so a misspelt mode refuses the
    // request instead of cropping the image.
    if (text.isEmpty() || text == u"cover")
        return ResizeMode::Cover;
    if (text == u"contain")
        return ResizeMode::Contain;
    if (text == u"fill")
        return ResizeMode::Fill;
    return std::nullopt;
}

// These names must stay the ones parseResize() accepts, or a token written by toTokenForm() could
// not be read back.
QString resizeName(ResizeMode mode)
{
    switch (mode) {
    case ResizeMode::Contain:
        return QStringLiteral("contain");
    case ResizeMode::Fill:
        return QStringLiteral("fill");
    case ResizeMode::Cover:
        break;
    }
    return QStringLiteral("cover");
}

// Sides are clamped as the hosted service does; a side that is not a number is an error.
std::optional<int> parseSide(const QString &text)
{
    if (text.isEmpty())
        return 0;
    bool ok = false;
    // toInt() also fails on text beyond the range of int, so "99999999999" is refused while "5000"
    // becomes 2000.
    const int value = text.toInt(&ok);
    if (!ok || value < 0)
        return std::nullopt;
    return std::min(value, kMaxSide);
}

std::optional<int> sideFromJson(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull())
        return 0;
    // The JSON number 500 is accepted, the JSON string "500" is not.
    if (!value.isDouble() || value.toDouble() < 0)
        return std::nullopt;
    return std::min(value.toInt(), kMaxSide);
}

} // namespace

// "key:value,key:value" or the query form: both go through one map.
std::optional<ImageTransform> ImageTransform::fromValues(
    const QString &width, const QString &height, const QString &resize, const QString &quality)
{
    ImageTransform result;
    const auto w = parseSide(width);
    const auto h = parseSide(height);
    const auto mode = parseResize(resize);
    if (!w || !h || !mode)
        return std::nullopt;
    result.width = *w;
    result.height = *h;
    result.resize = *mode;
    // An absent quality keeps the default 80. "5" becomes 20, "300" becomes 100 and "high" refuses
    // the whole transform.
    if (!quality.isEmpty()) {
        bool ok = false;
        const int q = quality.toInt(&ok);
        if (!ok)
            return std::nullopt;
        result.quality = std::clamp(q, 20, 100);
    }
    return result;
}

std::optional<ImageTransform> ImageTransform::fromQuery(const QUrlQuery &query)
{
    auto value = [&](const char *key) { return query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded); };
    return fromValues(value("width"), value("height"), value("resize"), value("quality"));
}

std::optional<ImageTransform> ImageTransform::fromJson(const QJsonObject &object)
{
    const auto w = sideFromJson(object.value(u"width"));
    const auto h = sideFromJson(object.value(u"height"));
    const QJsonValue resize = object.value(u"resize");
    // The type is checked here because toString() gives an empty string for a number too, and
    // parseResize() would then take it for an absent mode and choose cover.
    if (!w || !h || !(resize.isUndefined() || resize.isNull() || resize.isString()))
        return std::nullopt;
    const auto mode = parseResize(resize.toString());
    if (!mode)
        return std::nullopt;
    ImageTransform result;
    result.width = *w;
    result.height = *h;
    result.resize = *mode;
    // A missing or non-number quality keeps the default 80.
    if (object.value(u"quality").isDouble())
        result.quality = std::clamp(object.value(u"quality").toInt(), 20, 100);
    return result;
}

std::optional<ImageTransform> ImageTransform::fromTokenForm(const QString &text)
{
    QString width, height, resize, quality;
    for (const QString &item : text.split(u',', Qt::SkipEmptyParts)) {
        const qsizetype colon = item.indexOf(u':');
        // An item with no colon or no key refuses the whole text. Unknown keys are skipped, and
        // the last of a repeated key wins.
        if (colon <= 0)
            return std::nullopt;
        const QString key = item.left(colon);
        const QString value = item.mid(colon + 1);
        if (key == u"width")
            width = value;
        else if (key == u"height")
            height = value;
        else if (key == u"resize")
            resize = value;
        else if (key == u"quality")
            quality = value;
    }
    return fromValues(width, height, resize, quality);
}

QString ImageTransform::toTokenForm() const
{
    // The order is fixed, and resize and quality are written even at their defaults, so equal
    // transforms give equal text; ImageRenderer relies on that for its cache key. Width 500 with
    // contain gives "width:500,resize:contain,quality:80".
    QStringList items;
    if (height > 0)
        items << QStringLiteral("height:%1").arg(height);
    if (width > 0)
        items << QStringLiteral("width:%1").arg(width);
    items << QStringLiteral("resize:") + resizeName(resize);
    items << QStringLiteral("quality:%1").arg(quality);
    return items.join(u',');
}

namespace {

QImage scaled(const QImage &image, const ImageTransform &t)
{
    if (t.width == 0 && t.height == 0)
        return image;
    const QSize source = image.size();
    // One side given: the other follows the aspect ratio, whatever the mode.
    if (t.width == 0 || t.height == 0) {
        // The open side gets a bound of 8000, normally too large to matter: 1000x500 at width 200
        // fits 200x8000 as 200x100. It does limit extreme shapes: 100x10000 at width 200 becomes
        // 80x8000, not 200x20000.
        const QSize box(t.width == 0 ? kMaxSide * 4 : t.width, t.height == 0 ? kMaxSide * 4 : t.height);
        return image.scaled(source.scaled(box, Qt::KeepAspectRatio), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    const QSize box(t.width, t.height);
    switch (t.resize) {
    case ResizeMode::Fill:
        return image.scaled(box, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    case ResizeMode::Contain:
        return image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    case ResizeMode::Cover:
        break;
    }
    // Scales until both sides reach the box, then cuts the overhang evenly. For 1000x500 into
    // 200x200 the covering image is 400x200 and the cut starts at x = 100.
    const QImage covering = image.scaled(box, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QRect centre(
        (covering.width() - box.width()) / 2, (covering.height() - box.height()) / 2, box.width(), box.height());
    return covering.copy(centre);
}

} // namespace

bool withinPixelLimit(const QByteArray &data)
{
    QBuffer input;
    input.setData(data);
    QImageReader reader(&input);
    const QSize declared = reader.size();
    // The product is taken in 64 bits, since 60000x60000 overflows an int. 4000x4200 is exactly at
    // the limit and passes.
    return !declared.isValid() || qint64(declared.width()) * declared.height() <= kMaxSourcePixels;
}

std::optional<RenderedImage> renderImage(const QByteArray &data, const ImageTransform &transform)
{
    QBuffer input;
    input.setData(data);
    QImageReader reader(&input);
    // Asked before read(): once the data is consumed the reader may no longer recognise the
    // format, and the output would fall back to PNG.
    QByteArray format = reader.format();
    // Refuse decompression bombs before decoding.
    const QSize declared = reader.size();
    if (declared.isValid() && qint64(declared.width()) * declared.height() > kMaxSourcePixels)
        return std::nullopt;
    QImage image = reader.read();
    // Catches formats that declare no size, where the check above had nothing to go by.
    if (image.isNull() || qint64(image.width()) * image.height() > kMaxSourcePixels)
        return std::nullopt;
    // Some formats can be read but not written, GIF for one. The content type below is built from
    // this same variable, so it follows the switch to PNG.
    if (format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format))
        format = QByteArrayLiteral("png");

    // Palette and one-bit images are scaled in full colour: smooth scaling
    // keeps their format, which cannot hold the blended colours (a one-bit
    // palette came back black and white).
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
        // A palette can hold transparent entries; RGB32 would turn them opaque.
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        break;
    default:
        break;
    }
    const QImage result = scaled(image, transform);
    QBuffer output;
    output.open(QIODevice::WriteOnly);
    QImageWriter writer(&output, format);
    writer.setQuality(transform.quality);
    if (!writer.write(result))
        return std::nullopt;
    return RenderedImage { output.data(),
        QByteArrayLiteral("image/") + (format == "jpg" ? QByteArray("jpeg") : format) };
}

} // namespace quenli::gateway::storage
