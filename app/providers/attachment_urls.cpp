/*
 * Turns stored attachment paths into addresses by keeping one future per path and width in a hash.
 * resolveAttachmentUrl returns an unexpired future as it stands, or inserts a new entry first and
 * then fills it by one of three ways: a rejected path, a computed public address or a signing
 * request. Each way finishes the promise before calling settle, which drops a failed entry and
 * emits the signal. known reads the same hash without starting anything.
 */
#include "providers/attachment_urls.h"

#include "core/clock.h"
#include "core/error_zone.h"
#include "core/errors.h"
#include "supabase/storage_client.h"
#include "supabase/supabase_client.h"

#include <QCoroTask>
#include <QPointer>
#include <QPromise>

#include <memory>

namespace quenli::providers {

namespace {

const QString kMessagesBucket = QStringLiteral("messages");

std::optional<supabase::ImageTransform> transformFor(std::optional<int> width)
{
    if (!width)
        return std::nullopt;
    supabase::ImageTransform transform;
    transform.width = *width;
    transform.resize = QStringLiteral("contain");
    return transform;
}

} // namespace

AttachmentUrls::AttachmentUrls(
    supabase::SupabaseClient &client, const core::Clock &clock, core::ErrorZone &zone, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_clock(clock)
    , m_zone(zone)
{
}

QString AttachmentUrls::cacheKey(const QString &path, std::optional<int> width)
{
    // Each width gets its own entry: "messages/a.png" at width 200 gives "messages/a.png@w200",
    // and without a width the key is the path itself.
    return width ? path + QStringLiteral("@w") + QString::number(*width) : path;
}

std::optional<QString> AttachmentUrls::known(const QString &path, std::optional<int> width) const
{
    const auto found = m_entries.constFind(cacheKey(path, width));
    if (found == m_entries.cend() || found->expiresAtMs <= m_clock.now().milliseconds())
        return std::nullopt;
    const QFuture<QString> &future = found->future;
    // result() would block on a running future, and a failed one finishes without a result, so
    // both are answered with nothing.
    if (!future.isFinished() || future.resultCount() == 0)
        return std::nullopt;
    return future.result();
}

QFuture<QString> AttachmentUrls::resolveAttachmentUrl(const QString &path, std::optional<int> width)
{
    const QString key = cacheKey(path, width);
    const qint64 now = m_clock.now().milliseconds();
    const auto found = m_entries.constFind(key);
    if (found != m_entries.cend() && found->expiresAtMs > now)
        return found->future;

    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    Entry entry;
    entry.future = promise->future();
    const bool isSigned = path.startsWith(kMessagesBucket + QLatin1Char('/'));
    // The time counts from the asking, not from the reply: a signed path asked at 10,000 ms
    // expires at 10,000 + 1000 * 3300 = 3,310,000 ms.
    entry.expiresAtMs = now + 1000LL * (isSigned ? kSignedKeptSeconds : kPublicKeptSeconds);
    entry.serial = ++m_serial;
    m_entries.insert(key, entry);

    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    const QString bucket = path.left(slash);
    // Only the first slash splits, so "messages/a/b.png" gives "messages" and "a/b.png". Without a
    // slash left(-1) returns the whole path and the object stays empty, which the check below
    // rejects.
    const QString object = slash < 0 ? QString() : path.mid(slash + 1);
    if (bucket.isEmpty() || object.isEmpty()) {
        promise->setException(std::make_exception_ptr(
            core::StorageError(QStringLiteral("An attachment path needs a bucket and an object"), 400)));
        promise->finish();
        // This removes the entry just inserted, which is why the future is returned from the local
        // copy. The signal goes out before the caller holds the future.
        settle(key, entry.serial, true);
        return entry.future;
    }
    if (!isSigned) {
        // Public addresses are computed here; no request.
        promise->addResult(m_client.storage().from(bucket).publicUrl(object, transformFor(width)));
        promise->finish();
        settle(key, entry.serial, false);
        return entry.future;
    }
    // Everything is passed as a parameter and nothing is captured: parameters are kept in the
    // coroutine's frame, while captures would die with this local lambda when the function
    // returns.
    auto sign
        = [](QPointer<AttachmentUrls> self, supabase::StorageBucket storage, QString object, std::optional<int> width,
              std::shared_ptr<QPromise<QString>> promise, QString key, quint64 serial) -> QCoro::Task<> {
        bool failed = false;
        try {
            auto task = storage.createSignedUrl(object, kSignedLifetimeSeconds, transformFor(width));
            promise->addResult(co_await task);
        } catch (...) {
            failed = true;
            promise->setException(std::current_exception());
        }
        promise->finish();
        // Callers holding the future have their answer by now even if this object is gone; only
        // the bookkeeping needs it.
        if (self)
            self->settle(key, serial, failed);
    };
    core::detach(m_zone,
        sign(QPointer<AttachmentUrls>(this), m_client.storage().from(kMessagesBucket), object, width, promise, key,
            entry.serial));
    return entry.future;
}

void AttachmentUrls::settle(const QString &key, quint64 serial, bool failed)
{
    // A request that failed after its key was asked for anew leaves the newer entry.
    if (failed) {
        const auto found = m_entries.constFind(key);
        if (found != m_entries.cend() && found->serial == serial)
            m_entries.remove(key);
    }
    emit settled(key);
}

} // namespace quenli::providers
