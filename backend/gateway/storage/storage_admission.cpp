// What an upload's head alone decides, before any of its body is read.
#include "gateway/storage/multipart_form.h"
#include "gateway/storage/object_key.h"
#include "gateway/storage/storage_handler.h"
#include "gateway/storage/storage_reply.h"

namespace quenli::gateway::storage {

QCoro::Task<http::HttpResponse> StorageHandler::admit(http::HttpRequest head)
{
    const QList<QByteArray> parts = head.rawSubPath.split('/');
    // "/object/<bucket>/<key...>": the upload route; the others take small bodies.
    const bool uploadRoute = parts.size() >= 4 && parts.at(1) == "object"
        && (head.method == "POST" || head.method == "PUT") && parts.at(2) != "public" && parts.at(2) != "sign"
        && parts.at(2) != "authenticated";
    if (head.method == "GET" && parts.size() >= 3 && (parts.at(2) == "public" || parts.at(2) == "sign"))
        co_return http::HttpResponse::empty(100); // the address is the grant; handle() refuses the rest
    const AuthResult auth = m_context.auth.authenticate(head);
    if (auto refused = RequestAuth::apiKeyError(auth))
        co_return *refused;
    if (!auth.ok())
        co_return storageError(403, "InvalidJWT", "Unauthorized", auth.message);
    if (!uploadRoute)
        co_return http::HttpResponse::empty(100);
    const QString bucket = QString::fromUtf8(QByteArray::fromPercentEncoding(parts.at(2)));
    const std::optional<QString> key = decodeObjectKey(parts.mid(3).join('/'));
    if (!isValidBucketId(bucket) || !key)
        co_return http::HttpResponse::empty(100); // handle() gives the precise refusal
    const bool upsert = head.method == "PUT" || head.header("x-upsert").trimmed().toLower() == "true";
    const qsizetype rawBytes = head.header("content-length").toLongLong();
    // Built outside the co_await: GCC mishandles temporaries inside one.
    Target target { bucket, *key };
    const bool form = isMultipartForm(head.header("content-type"));
    co_return co_await mayUpload(auth.caller, std::move(target), rawBytes, upsert, form);
}

QCoro::Task<http::HttpResponse> StorageHandler::mayUpload(
    Caller caller, Target target, qsizetype rawBytes, bool upsert, bool form)
{
    db::Transaction tx = co_await db::Transaction::begin(m_context.pool, caller);
    QList<db::PgParam> bucketParams { db::PgParam(target.bucket) };
    const db::PgResult bucket = co_await tx.exec(
        QByteArrayLiteral("select file_size_limit from storage.buckets where id = $1"), bucketParams);
    if (bucket.rows() == 0)
        co_return bucketNotFound();
    // A form's body holds more than the file, so only a raw body's length is the object's.
    if (!form && !bucket.isNull(0, 0) && rawBytes > bucket.value(0, 0).toLongLong())
        co_return storageError(
            413, "EntityTooLarge", "Payload too large", QStringLiteral("The object exceeded the maximum allowed size"));
    QList<db::PgParam> params { db::PgParam(target.bucket), db::PgParam(target.key) };
    try {
        co_await tx.exec(QByteArrayLiteral("insert into storage.objects (bucket_id, name, owner, metadata)"
                                           " values ($1, $2, auth.uid(), '{}'::jsonb)")
                + (upsert ? QByteArrayLiteral(" on conflict (bucket_id, name) do update set owner = excluded.owner")
                          : QByteArray()),
            params);
    } catch (const db::PgError &error) {
        // A form may still ask for an overwrite in its fields.
        if (error.sqlState() == u"23505" && !form)
            co_return storageError(
                409, "ResourceAlreadyExists", "Duplicate", QStringLiteral("The resource already exists"));
        if (error.sqlState() == u"42501")
            co_return policyRefused();
        if (error.sqlState() != u"23505")
            throw;
    }
    co_await tx.rollback();
    co_return http::HttpResponse::empty(100);
}

} // namespace quenli::gateway::storage
