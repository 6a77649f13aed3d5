#pragma once

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

namespace quenli::core {
class Clock;
class ErrorZone;
} // namespace quenli::core

namespace quenli::supabase {
class SupabaseClient;
}

namespace quenli::providers {

/// Displayable addresses of stored attachment paths ("bucket/object"):
/// signed for the private bucket "messages", public for any other, each kept
/// until shortly before it expires so redraws do not ask storage again.
class AttachmentUrls final : public QObject {
    Q_OBJECT
public:
    /// How long an address is handed out: a signed one (valid 3600 s) for
    /// 300 s less, so it stays valid for five more minutes; a public one a day.
    static constexpr int kSignedLifetimeSeconds = 3600;
    static constexpr int kSignedKeptSeconds = 3300;
    static constexpr int kPublicKeptSeconds = 86400;

    AttachmentUrls(
        supabase::SupabaseClient &client, const core::Clock &clock, core::ErrorZone &zone, QObject *parent = nullptr);

    /// The address of `path`, scaled to `width` (resize "contain") when given.
    /// Callers asking for one key while its request runs share that request.
    /// Fails with the storage error; a failed key is asked anew next time.
    QFuture<QString> resolveAttachmentUrl(const QString &path, std::optional<int> width = std::nullopt);
    /// The address of a settled, unexpired entry, for painters that cannot wait.
    std::optional<QString> known(const QString &path, std::optional<int> width = std::nullopt) const;

    static QString cacheKey(const QString &path, std::optional<int> width);

signals:
    /// The request of `key` has finished, with an address or failed.
    void settled(const QString &key);

private:
    struct Entry {
        QFuture<QString> future;
        qint64 expiresAtMs = 0;
        /// Tells a failed request's entry from a newer one under the same key.
        quint64 serial = 0;
    };

    void settle(const QString &key, quint64 serial, bool failed);

    supabase::SupabaseClient &m_client;
    const core::Clock &m_clock;
    core::ErrorZone &m_zone;
    QHash<QString, Entry> m_entries;
    quint64 m_serial = 0;
};

} // namespace quenli::providers
