#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrlQuery>

#include <optional>

namespace quenli::gateway::storage {

enum class ResizeMode { Cover, Contain, Fill };

/// What a render request asks of an image. Width and height 0 mean "follow
/// the other side" (or the original when both are 0).
struct ImageTransform {
    int width = 0;
    int height = 0;
    ResizeMode resize = ResizeMode::Cover;
    int quality = 80;

    /// From the query of a public or authenticated render request.
    static std::optional<ImageTransform> fromQuery(const QUrlQuery &query);
    /// From the query's texts; empty ones are absent.
    static std::optional<ImageTransform> fromValues(
        const QString &width, const QString &height, const QString &resize, const QString &quality);
    /// From the "transform" object of a sign request.
    static std::optional<ImageTransform> fromJson(const QJsonObject &object);
    /// The compact form carried inside a signed token, "width:500,resize:contain".
    static std::optional<ImageTransform> fromTokenForm(const QString &text);
    QString toTokenForm() const;

    bool operator==(const ImageTransform &) const = default;
};

struct RenderedImage {
    QByteArray bytes;
    QByteArray contentType;
};

/// The most source pixels a render decodes (as the hosted image service bounds them).
constexpr qint64 kMaxSourcePixels = 16'800'000;

/// Whether the image's declared size is within kMaxSourcePixels. Reads the
/// header only; true when the format declares no size (decoding checks again).
bool withinPixelLimit(const QByteArray &data);

/// Decodes `data`, scales it as `transform` says and encodes it again in its
/// own format (PNG when that cannot be written). nullopt when `data` is not an
/// image or has more than kMaxSourcePixels. Safe on any thread.
std::optional<RenderedImage> renderImage(const QByteArray &data, const ImageTransform &transform);

} // namespace quenli::gateway::storage
