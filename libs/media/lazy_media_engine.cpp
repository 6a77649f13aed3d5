#include "media/lazy_media_engine.h"

#include "core/errors.h"
#include "core/logging.h"
#include "core/worker.h"
#include "media/media_room.h"
#include "media/unavailable_media_engine.h"

#include <QCoroFuture>

namespace quenli::media {

LazyMediaEngine::LazyMediaEngine(Load load)
    : m_load(std::move(load))
{
    QObject::connect(&m_watcher, &QFutureWatcherBase::finished, [this] { finish(m_loading.result()); });
}

LazyMediaEngine::~LazyMediaEngine()
{
    // The worker may still be loading: it must not outlive what it reads.
    m_watcher.disconnect();
    m_loading.waitForFinished();
}

QCoro::Task<> LazyMediaEngine::ready()
{
    if (m_engine)
        co_return;
    start();
    // Named: GCC 12 destroys a temporary of a co_await expression twice.
    QFuture<void> loaded = m_loaded.future();
    co_await loaded;
    // Cancelled: the engine went while this waited, so nothing of it may be touched.
    if (loaded.isCanceled())
        throw core::PlainError(QStringLiteral("The media engine has closed."));
}

void LazyMediaEngine::start()
{
    if (m_started)
        return;
    m_started = true;
    m_loaded.start();
    m_loading = core::runOnWorker(m_load);
    m_watcher.setFuture(m_loading);
}

void LazyMediaEngine::finish(const Make &make)
{
    try {
        if (make)
            m_engine = make();
    } catch (const std::exception &error) {
        qCWarning(core::lcMedia).noquote() << "The media engine did not start:" << error.what();
    }
    if (!m_engine)
        m_engine = std::make_unique<UnavailableMediaEngine>();
    m_loaded.finish();
}

std::unique_ptr<MediaRoom> LazyMediaEngine::createRoom(RoomOptions options)
{
    // Joins wait for ready(); a room asked for before it never connects.
    return m_engine ? m_engine->createRoom(std::move(options))
                    : UnavailableMediaEngine().createRoom(std::move(options));
}

QCoro::Task<> LazyMediaEngine::prepareConnection(QUrl url)
{
    // Warming up is no reason to load the engine; a join loads it and
    // connects straight after.
    if (m_engine)
        co_await m_engine->prepareConnection(std::move(url));
}

QCoro::Task<QList<MediaDevice>> LazyMediaEngine::enumerateDevices()
{
    co_await ready();
    co_return co_await m_engine->enumerateDevices();
}

QCoro::Task<std::shared_ptr<LocalVideoTrack>> LazyMediaEngine::createScreenShareTrack(ScreenShareCaptureOptions options)
{
    co_await ready();
    co_return co_await m_engine->createScreenShareTrack(std::move(options));
}

ScreenShareLimits LazyMediaEngine::screenShareLimits() const
{
    return m_engine ? m_engine->screenShareLimits() : ScreenShareLimits {};
}

} // namespace quenli::media
