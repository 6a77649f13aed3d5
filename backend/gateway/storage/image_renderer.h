#pragma once

#include "gateway/storage/image_transform.h"

#include <QCoroTask>

#include <QCache>
#include <QThreadPool>

#include <memory>

namespace quenli::gateway::storage {

/// Renders images off the event loop, on a few worker threads, and keeps
/// recent results: one large render must not stall every other client, and
/// the same avatar at the same size is drawn once.
class ImageRenderer {
public:
    enum class Failure { None, NotAnImage, TooLarge };
    struct Outcome {
        std::optional<RenderedImage> image;
        Failure failure = Failure::None;
    };

    explicit ImageRenderer(int threads = 2, qint64 cacheBytes = 64 * 1024 * 1024);
    ~ImageRenderer();

    /// `cacheKey` names the source version (bucket, key and eTag); the
    /// transform is added to it.
    [[nodiscard]] QCoro::Task<Outcome> render(QString cacheKey, QByteArray data, ImageTransform transform);

    qsizetype cachedCount() const { return m_cache.count(); }

private:
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true); // for renders that finish after us
    QThreadPool m_workers;
    QCache<QString, RenderedImage> m_cache;
};

} // namespace quenli::gateway::storage
