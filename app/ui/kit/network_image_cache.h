#pragma once

#include <QByteArray>
#include <QCache>
#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace quenli::core {
class ErrorZone;
}

namespace quenli::ui::kit {

/// Fetches the bytes behind an image address. The screen's wiring supplies
/// it, so widgets never see the network client; it throws when the address
/// gives no image bytes.
using ImageFetch = std::function<QCoro::Task<QByteArray>(QUrl url)>;

/// Images by address for message rows, avatars and the image viewer: decoded
/// images in memory, their bytes on disk under `folder`, one fetch per
/// address. Only http and https addresses load; any other fails at once.
class NetworkImageCache final : public QObject {
    Q_OBJECT
public:
    enum class Status {
        /// Never asked for, or dropped from memory (it loads again from disk).
        Absent,
        Loading,
        Ready,
        /// Not loadable in this run: refused address, failed fetch or bytes that are no image.
        Failed,
    };

    NetworkImageCache(ImageFetch fetch, QString folder, core::ErrorZone &zone, QObject *parent = nullptr);
    /// Ends the fetches under way first: releasing the fetch may abort them,
    /// and their ends must find this cache whole.
    ~NetworkImageCache() override;

    /// The image when it is in memory; otherwise a null image, and the load
    /// starts unless it runs already or has failed.
    QImage image(const QUrl &url);
    Status status(const QUrl &url) const;
    /// The image once loaded; throws core::PlainError when it cannot be.
    [[nodiscard]] QCoro::Task<QImage> load(QUrl url);

    /// Forgets `url` in memory and on disk (a picture replaced under the
    /// same address): the next ask fetches it anew, and a fetch under way
    /// is started again.
    void evict(const QUrl &url);

    /// How many kilobytes of decoded images memory keeps (the least recently
    /// used go first).
    void setMemoryLimitKb(qint64 kilobytes);

    /// Whether an address may be fetched at all.
    static bool isLoadable(const QUrl &url);

signals:
    void imageReady(const QUrl &url);
    void imageFailed(const QUrl &url);
    /// After either of the two above.
    void settled(const QUrl &url);
    void evicted(const QUrl &url);

private:
    void start(const QUrl &url);
    /// Tells the listeners and wakes the loads waiting for `url`.
    void settle(const QUrl &url);
    [[nodiscard]] QCoro::Task<> fetchAndKeep(QUrl url);
    QString diskPath(const QUrl &url) const;

    ImageFetch m_fetch;
    QString m_folder;
    core::ErrorZone &m_zone;
    QCache<QUrl, QImage> m_memory;
    QSet<QUrl> m_loading;
    bool m_closing = false;
    QSet<QUrl> m_failed;
    /// Loading when evicted: what they fetch may be the replaced picture.
    QSet<QUrl> m_stale;
    /// One promise per address being waited for, kept while it loads. A
    /// wait on the settled signal itself could be woken by a second address
    /// settling in the same turn after the waiter was gone.
    QHash<QUrl, std::shared_ptr<QPromise<void>>> m_waits;
};

} // namespace quenli::ui::kit
