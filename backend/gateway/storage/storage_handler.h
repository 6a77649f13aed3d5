#pragma once

#include "gateway/context.h"
#include "gateway/db/transaction.h"
#include "gateway/router.h"
#include "gateway/storage/image_renderer.h"
#include "gateway/storage/signed_url.h"

#include <QJsonObject>

namespace quenli::gateway::storage {

/// /storage/v1: objects on disk under the storage folder, one folder per
/// bucket, with their rows in storage.objects. Every write and every
/// non-public read goes through storage.objects as the caller, so the
/// bucket policies decide.
class StorageHandler : public Handler {
public:
    explicit StorageHandler(const Context &context);

    [[nodiscard]] QCoro::Task<http::HttpResponse> handle(http::HttpRequest request) override;
    /// Refuses an upload on its head when the key, the token, the bucket or
    /// the caller's right to write that object already says no.
    [[nodiscard]] QCoro::Task<http::HttpResponse> admit(http::HttpRequest head) override;

    /// Where an object's bytes live; the key must already be valid.
    struct Target {
        QString bucket;
        QString key;
    };

    /// An object's bytes and what is stored with them.
    struct Upload {
        QByteArray bytes;
        QString mime;
        QString cacheControl;
        bool upsert = false;
    };

private:
    /// 100 when `caller` may write `target` (the row is tried and rolled
    /// back, so the bucket's policies decide), else the upload's refusal.
    [[nodiscard]] QCoro::Task<http::HttpResponse> mayUpload(
        Caller caller, Target target, qsizetype rawBytes, bool upsert, bool form);
    [[nodiscard]] QCoro::Task<http::HttpResponse> upload(Upload upload, Caller caller, Target target);
    [[nodiscard]] QCoro::Task<http::HttpResponse> removeMany(http::HttpRequest request, Caller caller, QString bucket);
    [[nodiscard]] QCoro::Task<http::HttpResponse> removeOne(Caller caller, Target target);
    [[nodiscard]] QCoro::Task<http::HttpResponse> sign(http::HttpRequest request, Caller caller, Target target);
    [[nodiscard]] QCoro::Task<http::HttpResponse> signMany(http::HttpRequest request, Caller caller, QString bucket);
    [[nodiscard]] QCoro::Task<http::HttpResponse> downloadPublic(
        http::HttpRequest request, Target target, std::optional<ImageTransform> transform);
    [[nodiscard]] QCoro::Task<http::HttpResponse> downloadSigned(http::HttpRequest request, Target target, bool render);
    [[nodiscard]] QCoro::Task<http::HttpResponse> downloadAuthenticated(
        http::HttpRequest request, Caller caller, Target target, std::optional<ImageTransform> transform);

    /// The object's metadata, or nullopt. `caller` null: read as the gateway.
    /// `target` must outlive the task: pass a named object, never a temporary.
    [[nodiscard]] QCoro::Task<std::optional<QJsonObject>> metadata(const Caller *caller, const Target &target);
    [[nodiscard]] QCoro::Task<http::HttpResponse> serve(
        http::HttpRequest request, Target target, QJsonObject metadata, std::optional<ImageTransform> transform);
    QString filePath(const Target &target) const;
    qint64 nowSeconds() const;

    const Context &m_context;
    UrlSigner m_signer;
    ImageRenderer m_renderer;
};

} // namespace quenli::gateway::storage
