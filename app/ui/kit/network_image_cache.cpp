/*
 * Serves images from memory, else from a file under the folder, else through the fetch, and
 * reports each outcome by signal. Both image() and load() go through start(), which lets one
 * fetchAndKeep() run per address. That coroutine decodes and stores the bytes, then calls
 * settle(), which wakes the loads waiting. A failed address stays in m_failed and is not tried
 * again until evict() clears it.
 */
#include "ui/kit/network_image_cache.h"

#include "core/error_zone.h"
#include "core/errors.h"
#include "ui/kit/image_format.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>

#include <exception>

namespace quenli::ui::kit {

namespace {

constexpr qint64 kDefaultMemoryKb = 96 * 1024;

// Never 0, so tiny images count towards the limit too: 100 × 100 pixels at 4 bytes are 40000 bytes
// and cost 39, while 10 × 10 are 400 bytes, which divide to 0 and cost 1.
qint64 costKb(const QImage &image)
{
    return std::max<qint64>(1, image.sizeInBytes() / 1024);
}

} // namespace

NetworkImageCache::NetworkImageCache(ImageFetch fetch, QString folder, core::ErrorZone &zone, QObject *parent)
    : QObject(parent)
    , m_fetch(std::move(fetch))
    , m_folder(std::move(folder))
    , m_zone(zone)
    , m_memory(kDefaultMemoryKb)
{
}

bool NetworkImageCache::isLoadable(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void NetworkImageCache::setMemoryLimitKb(qint64 kilobytes)
{
    m_memory.setMaxCost(kilobytes);
}

QImage NetworkImageCache::image(const QUrl &url)
{
    if (const QImage *held = m_memory.object(url))
        return *held;
    start(url);
    return {};
}

NetworkImageCache::Status NetworkImageCache::status(const QUrl &url) const
{
    if (m_memory.contains(url))
        return Status::Ready;
    if (m_failed.contains(url))
        return Status::Failed;
    if (m_loading.contains(url))
        return Status::Loading;
    return Status::Absent;
}

void NetworkImageCache::evict(const QUrl &url)
{
    m_memory.remove(url);
    m_failed.remove(url);
    QFile::remove(diskPath(url));
    // The address stays in m_loading, so no second fetch runs beside the first; fetchAndKeep()
    // finds this mark, drops its bytes and starts over.
    if (m_loading.contains(url))
        m_stale.insert(url);
    emit evicted(url);
}

QCoro::Task<QImage> NetworkImageCache::load(QUrl url)
{
    QPointer<NetworkImageCache> guard(this);
    // Being woken does not prove the image is still held: it may have left memory before this
    // resumes, and then another round loads it.
    for (;;) {
        if (const QImage *held = m_memory.object(url))
            co_return *held;
        if (m_failed.contains(url))
            break;
        std::shared_ptr<QPromise<void>> &wait = m_waits[url];
        if (!wait) {
            wait = std::make_shared<QPromise<void>>();
            wait->start();
        }
        const QFuture<void> settledHere = wait->future();
        start(url);
        co_await settledHere;
        // Destroying the cache destroys its promises, which ends their futures, so a waiter can
        // wake with no cache left and must touch no member.
        if (!guard)
            break;
    }
    throw core::PlainError(QStringLiteral("The image could not be loaded."));
}

void NetworkImageCache::start(const QUrl &url)
{
    if (m_loading.contains(url) || m_failed.contains(url))
        return;
    if (!isLoadable(url)) {
        m_failed.insert(url);
        // Told on the next turn, like any other outcome, so a painter that
        // asked is never called back from inside its own paint.
        QTimer::singleShot(0, this, [this, url] {
            emit imageFailed(url);
            settle(url);
        });
        return;
    }
    m_loading.insert(url);
    core::detach(m_zone, fetchAndKeep(url));
}

NetworkImageCache::~NetworkImageCache()
{
    // Set before the fetch is released, because coroutines resumed by that still see a non-null
    // guard: a QPointer is not yet cleared while this body runs.
    m_closing = true;
    m_fetch = nullptr;
}

QCoro::Task<> NetworkImageCache::fetchAndKeep(QUrl url)
{
    QPointer<NetworkImageCache> guard(this);
    QByteArray bytes;
    bool fromDisk = false;
    {
        QFile file(diskPath(url));
        if (file.open(QIODevice::ReadOnly)) {
            bytes = file.readAll();
            fromDisk = true;
        }
    }
    // Hand the row that asked back to its paint before any work.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!guard || m_closing)
        co_return;
    if (bytes.isEmpty()) {
        fromDisk = false;
        try {
            auto fetch = m_fetch(url);
            bytes = co_await fetch;
        } catch (...) {
            bytes.clear();
        }
    }
    if (!guard || m_closing)
        co_return;
    m_loading.remove(url);
    // The address has just left m_loading, or start() would return at once. No signal goes out and
    // settle() is not called, so waiting loads keep their promise until the new fetch ends.
    if (m_stale.remove(url)) {
        start(url);
        co_return;
    }
    const QImage decoded = bytes.isEmpty() ? QImage() : decodedImage(bytes);
    if (decoded.isNull()) {
        m_failed.insert(url);
        emit imageFailed(url);
        settle(url);
        co_return;
    }
    // Only bytes that decoded reach the disk, and a short write is never committed. A failed save
    // does not fail the image.
    if (!fromDisk && QDir().mkpath(m_folder)) {
        QSaveFile file(diskPath(url));
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
            file.commit();
    }
    m_memory.insert(url, new QImage(decoded), costKb(decoded));
    emit imageReady(url);
    settle(url);
}

void NetworkImageCache::settle(const QUrl &url)
{
    emit settled(url);
    // Taken out of the hash before it finishes, so a later load makes a new promise instead of
    // awaiting a finished one.
    if (const std::shared_ptr<QPromise<void>> wait = m_waits.take(url))
        wait->finish();
}

QString NetworkImageCache::diskPath(const QUrl &url) const
{
    const QByteArray key = QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Sha1).toHex();
    return m_folder + QLatin1Char('/') + QString::fromLatin1(key);
}

} // namespace quenli::ui::kit
