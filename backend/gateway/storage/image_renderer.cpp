#include "gateway/storage/image_renderer.h"

#include <QCoroFuture>

#include <QtConcurrent>

namespace quenli::gateway::storage {

ImageRenderer::ImageRenderer(int threads, qint64 cacheBytes)
    : m_cache(cacheBytes)
{
    m_workers.setMaxThreadCount(threads);
}

ImageRenderer::~ImageRenderer()
{
    *m_alive = false;
    m_workers.waitForDone();
}

QCoro::Task<ImageRenderer::Outcome> ImageRenderer::render(QString cacheKey, QByteArray data, ImageTransform transform)
{
    const QString key = cacheKey + u'\n' + transform.toTokenForm();
    if (const RenderedImage *cached = m_cache.object(key))
        co_return Outcome { *cached, Failure::None };
    // Checked on the header alone, before any pixel is decoded.
    if (!withinPixelLimit(data))
        co_return Outcome { std::nullopt, Failure::TooLarge };
    const std::shared_ptr<bool> alive = m_alive;
    // The future is made before the co_await: GCC 12 frees a lambda's captures
    // twice when the lambda is built inside the co_await expression.
    QFuture<std::optional<RenderedImage>> work = QtConcurrent::run(&m_workers, &renderImage, data, transform);
    const std::optional<RenderedImage> rendered = co_await work;
    if (!rendered)
        co_return Outcome { std::nullopt, Failure::NotAnImage };
    if (!*alive)
        co_return Outcome { rendered, Failure::None };
    m_cache.insert(key, new RenderedImage(*rendered), qMax<qsizetype>(1, rendered->bytes.size()));
    co_return Outcome { rendered, Failure::None };
}

} // namespace quenli::gateway::storage
