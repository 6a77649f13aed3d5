#pragma once

#include "supabase/http.h"
#include "supabase/supabase_client.h"

#include <QCoroTask>

#include <QJsonArray>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

namespace quenli::core {
class StorageError;
}

namespace quenli::supabase {

class SupabaseClient;

/// An image transform of a signed or public address; unset fields are left out.
struct ImageTransform {
    int width = 0;
    int height = 0;
    QString resize; // "cover", "contain" or "fill"
    int quality = 0;
    QString format;
};

struct UploadOptions {
    QString contentType = QStringLiteral("application/octet-stream");
    /// Seconds, sent as "max-age=<seconds>".
    QString cacheControl = QStringLiteral("3600");
    /// Overwrite an existing object.
    bool upsert = false;
};

struct UploadResult {
    QString path; // within the bucket
    QString id;
    QString fullPath; // bucket + "/" + path
};

/// The objects of one storage bucket. Object keys are percent-encoded per
/// segment. Failures are core::StorageError with the logical status.
class StorageBucket {
public:
    StorageBucket(SupabaseClient &client, QString bucket);

    [[nodiscard]] QCoro::Task<UploadResult> upload(QString path, QByteArray data, UploadOptions options = {});
    /// Removes objects by exact name; returns the objects actually removed.
    [[nodiscard]] QCoro::Task<QJsonArray> remove(QStringList paths);
    /// A time-limited address of a private object.
    [[nodiscard]] QCoro::Task<QString> createSignedUrl(
        QString path, int expiresInSeconds, std::optional<ImageTransform> transform = std::nullopt);
    /// The address of an object of a public bucket (no request is made).
    QString publicUrl(const QString &path, const std::optional<ImageTransform> &transform = std::nullopt) const;

private:
    QUrl objectUrl(const QString &prefix, const QString &path) const;

    // A bucket is a short-lived value: its requests hold the client, not it.
    QPointer<SupabaseClient> m_client;
    QString m_bucket;
};

class StorageClient {
public:
    explicit StorageClient(SupabaseClient &client)
        : m_client(client)
    {
    }
    StorageBucket from(const QString &bucket) { return StorageBucket(m_client, bucket); }

private:
    SupabaseClient &m_client;
};

/// The storage error of a non-2xx answer (the logical status is in the body).
core::StorageError storageErrorFrom(const HttpResponse &response);

} // namespace quenli::supabase
