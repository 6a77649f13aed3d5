/*
 * Recognises an image by its leading bytes and hands the result to the decoder as its format.
 */
#include "ui/kit/image_format.h"

#include <QBuffer>
#include <QImageReader>

namespace quenli::ui::kit {

const char *imageFormatOf(const QByteArray &bytes)
{
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return "png";
    if (bytes.startsWith("\xff\xd8\xff"))
        return "jpeg";
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return "gif";
    // Bytes 4 to 7 hold the RIFF size, which varies, so they are skipped.
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return "webp";
    return nullptr;
}

QImage decodedImage(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const char *format = imageFormatOf(bytes);
    QImageReader reader(&buffer, format);
    // Unrecognised bytes keep detection on, so Qt may still find a format.
    if (format)
        reader.setAutoDetectImageFormat(false);
    return reader.read();
}

} // namespace quenli::ui::kit
