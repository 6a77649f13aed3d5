#pragma once

#include "gateway/context.h"
#include "gateway/db/transaction.h"
#include "gateway/router.h"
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

    QCoro::Task<http::HttpResponse> handle(http::HttpRequest request) override;

    /// Where an object's bytes live; the key must already be valid.
    struct Target {
        QString bucket;
        QString key;
    };

private:
    QCoro::Task<http::HttpResponse> upload(http::HttpRequest request, Caller caller, Target target, bool upsert);
    QCoro::Task<http::HttpResponse> removeMany(http::HttpRequest request, Caller caller, QString bucket);
    QCoro::Task<http::HttpResponse> removeOne(Caller caller, Target target);
    QCoro::Task<http::HttpResponse> sign(http::HttpRequest request, Caller caller, Target target);
    QCoro::Task<http::HttpResponse> signMany(http::HttpRequest request, Caller caller, QString bucket);
    QCoro::Task<http::HttpResponse> downloadPublic(
        http::HttpRequest request, Target target, std::optional<ImageTransform> transform);
    QCoro::Task<http::HttpResponse> downloadSigned(http::HttpRequest request, Target target, bool render);
    QCoro::Task<http::HttpResponse> downloadAuthenticated(
        http::HttpRequest request, Caller caller, Target target, std::optional<ImageTransform> transform);

    /// The object's metadata, or nullopt. `caller` null: read as the gateway.
    QCoro::Task<std::optional<QJsonObject>> metadata(const Caller *caller, const Target &target);
    http::HttpResponse serve(const http::HttpRequest &request, const Target &target, const QJsonObject &metadata,
        const std::optional<ImageTransform> &transform) const;
    QString filePath(const Target &target) const;
    qint64 nowSeconds() const;

    const Context &m_context;
    UrlSigner m_signer;
};

} // namespace quenli::gateway::storage
