// The read side of the storage service: signing, downloads and renders.
#include "gateway/storage/storage_handler.h"

#include "gateway/storage/object_key.h"
#include "gateway/storage/storage_reply.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>

namespace quenli::gateway::storage {

namespace {

// Converts to UTC first, so 14:30 at +02:00 is written as 12:30 GMT. The C locale keeps day and
// month names in English as HTTP requires, and unreadable input gives an empty array, which serve
// takes as no header.
QByteArray httpDate(const QString &iso)
{
    const QDateTime time = QDateTime::fromString(iso, Qt::ISODateWithMs).toUTC();
    if (!time.isValid())
        return {};
    return QLocale::c().toString(time, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toLatin1();
}

// Both the single and the batch form take expiresIn in whole seconds, at least one.
std::optional<qint64> expiresInOf(const QJsonObject &body)
{
    const QJsonValue value = body.value(u"expiresIn");
    // A missing value or a number sent as a string is not a double and is refused, as is 0.5.
    if (!value.isDouble() || value.toDouble() < 1)
        return std::nullopt;
    // The fraction is cut, so 1.9 becomes 1. The test above keeps the result from reaching 0.
    return qint64(value.toDouble());
}

} // namespace

// Doubles as the read permission check: when a caller is given, row-level security filters the
// query, so nullopt means absent or not visible, with no way to tell which.
QCoro::Task<std::optional<QJsonObject>> StorageHandler::metadata(const Caller *caller, const Target &target)
{
    // No co_await inside ?: here: GCC 12 miscompiles it.
    db::Transaction tx;
    if (caller)
        tx = co_await db::Transaction::begin(m_context.pool, *caller);
    else
        tx = co_await db::Transaction::beginPrivileged(m_context.pool);
    QList<db::PgParam> params { db::PgParam(target.bucket), db::PgParam(target.key) };
    const db::PgResult rows = co_await tx.exec(
        QByteArrayLiteral(
            "select coalesce(metadata, '{}')::text from storage.objects where bucket_id = $1 and name = $2"),
        params);
    // Nothing was changed, so the transaction is simply ended here, before any slower file or
    // image work begins.
    co_await tx.rollback();
    if (rows.rows() == 0)
        co_return std::nullopt;
    // A row with null metadata gives an empty object, not nullopt. The object then still counts as
    // found and serve falls back to its defaults.
    co_return QJsonDocument::fromJson(rows.value(0, 0)).object();
}

// Performs no access check of its own: callers must have settled the right to read before they
// pass the metadata in.
QCoro::Task<http::HttpResponse> StorageHandler::serve(
    http::HttpRequest request, Target target, QJsonObject metadata, std::optional<ImageTransform> transform)
{
    // A row whose file cannot be opened is answered like an object that does not exist.
    QFile file(filePath(target));
    if (!file.open(QIODevice::ReadOnly))
        co_return objectNotFound();
    http::HttpResponse response;
    response.status = 200;
    // The whole object is held in memory, also when a render or a 304 replaces the body
    // afterwards.
    response.body = file.readAll();
    QByteArray contentType
        = metadata.value(u"mimetype").toString(QStringLiteral("application/octet-stream")).toLatin1();
    if (transform) {
        // Identifies these exact bytes to the renderer. Replacing an object with different content
        // changes its eTag and therefore this string, while the key stays the same.
        const QString version = target.bucket + u'/' + target.key + u'\n' + metadata.value(u"eTag").toString();
        const ImageRenderer::Outcome rendered = co_await m_renderer.render(version, response.body, *transform);
        switch (rendered.failure) {
        case ImageRenderer::Failure::None:
            break;
        case ImageRenderer::Failure::NotAnImage:
            co_return storageError(
                422, "InvalidRequest", "Unprocessable", QStringLiteral("The object is not an image"));
        case ImageRenderer::Failure::TooLarge:
            // Printed in millions of pixels: a limit of 25,000,000 would read as 25.
            co_return storageError(422, "InvalidRequest", "Unprocessable",
                QStringLiteral("The source image is larger than %1 megapixels").arg(double(kMaxSourcePixels) / 1e6));
        }
        // The image is read only once the switch has ruled out both failures.
        response.body = rendered.image->bytes;
        contentType = rendered.image->contentType;
    } else if (const QByteArray etag = metadata.value(u"eTag").toString().toLatin1();
               !etag.isEmpty() && request.header("if-none-match") == etag) {
        // Needs an exact match with the single stored tag; otherwise the full body goes out. The
        // headers below are still set on a 304.
        response.status = 304;
        response.body.clear();
    }
    response.setHeader("content-type", contentType);
    response.setHeader(
        "cache-control", metadata.value(u"cacheControl").toString(QStringLiteral("no-cache")).toLatin1());
    // The stored tag describes the original bytes, not the rendered image, so a render is sent
    // without one.
    if (!transform)
        response.setHeader("etag", metadata.value(u"eTag").toString().toLatin1());
    if (const QByteArray modified = httpDate(metadata.value(u"lastModified").toString()); !modified.isEmpty())
        response.setHeader("last-modified", modified);
    // The parameter's presence asks for an attachment, and its value is optional. With no value
    // the last key segment is the name: a/b.png is offered as b.png.
    if (request.hasQuery(u"download")) {
        QString name = request.queryValue(u"download");
        if (name.isEmpty())
            name = target.key.section(u'/', -1);
        // Quotes and control characters would break out of the header value.
        name.replace(QRegularExpression(QStringLiteral("[\"\\\\\\x00-\\x1f]")), QStringLiteral("_"));
        response.setHeader("content-disposition", "attachment; filename=\"" + name.toUtf8() + '"');
    }
    co_return response;
}

// The returned address works without credentials until it expires, so the caller's right to read
// is checked before the token is made.
QCoro::Task<http::HttpResponse> StorageHandler::sign(http::HttpRequest request, Caller caller, Target target)
{
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const auto expiresIn = expiresInOf(body);
    if (!expiresIn)
        co_return storageError(400, "InvalidRequest", "Invalid Input", QStringLiteral("expiresIn must be at least 1"));
    std::optional<ImageTransform> transform;
    // An absent, non-object or empty transform means a plain download, while a filled one that
    // cannot be used is an error.
    if (body.value(u"transform").isObject() && !body.value(u"transform").toObject().isEmpty()) {
        transform = ImageTransform::fromJson(body.value(u"transform").toObject());
        if (!transform)
            co_return storageError(400, "InvalidRequest", "Invalid Input", QStringLiteral("Invalid transformation"));
    }
    // Only who may read the object may sign it.
    if (!co_await metadata(&caller, target))
        co_return objectNotFound();
    const QByteArray token = m_signer.sign(target.bucket, target.key, transform, nowSeconds(), *expiresIn);
    // The route has to agree with the token, because downloadSigned refuses a render address
    // without a transform and a plain address with one.
    const QString route = transform ? QStringLiteral("/render/image/sign") : QStringLiteral("/object/sign");
    const QString signedUrl
        = objectPath(route, target.bucket, target.key) + QStringLiteral("?token=") + QString::fromLatin1(token);
    co_return http::HttpResponse::json(200, QJsonDocument(QJsonObject { { QStringLiteral("signedURL"), signedUrl } }));
}

// Judges each path separately and replies 200 with one entry per path, in request order and with
// duplicates kept. Every valid key costs a transaction of its own, one after another.
QCoro::Task<http::HttpResponse> StorageHandler::signMany(http::HttpRequest request, Caller caller, QString bucket)
{
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const auto expiresIn = expiresInOf(body);
    if (!expiresIn || !body.value(u"paths").isArray())
        co_return storageError(
            400, "InvalidRequest", "Invalid Input", QStringLiteral("expiresIn and paths are required"));
    QJsonArray reply;
    for (const QJsonValue &value : body.value(u"paths").toArray()) {
        // A value that is not a string becomes an empty key and goes through the same check as the
        // others.
        const QString key = value.toString();
        QJsonObject entry { { QStringLiteral("path"), key } };
        // A named target awaited on its own: a co_await inside || with a
        // braced temporary used the temporary after GCC had destroyed it.
        bool readable = false;
        if (isValidObjectKey(key)) {
            const Target target { bucket, key };
            const std::optional<QJsonObject> found = co_await metadata(&caller, target);
            readable = found.has_value();
        }
        if (!readable) {
            // Invalid, absent and unreadable keys share one message, so the reply does not reveal
            // which objects exist.
            entry.insert(QStringLiteral("error"),
                QStringLiteral("Either the object does not exist or you do not have access to it"));
            entry.insert(QStringLiteral("signedURL"), QJsonValue::Null);
        } else {
            // Batch signing takes no transform, so these tokens always go with the plain
            // /object/sign route.
            const QByteArray token = m_signer.sign(bucket, key, std::nullopt, nowSeconds(), *expiresIn);
            entry.insert(QStringLiteral("error"), QJsonValue::Null);
            entry.insert(QStringLiteral("signedURL"),
                objectPath(QStringLiteral("/object/sign"), bucket, key) + QStringLiteral("?token=")
                    + QString::fromLatin1(token));
        }
        reply.append(entry);
    }
    co_return http::HttpResponse::json(200, QJsonDocument(reply));
}

// The token is checked in full before the database is touched.
QCoro::Task<http::HttpResponse> StorageHandler::downloadSigned(http::HttpRequest request, Target target, bool render)
{
    const QByteArray token = request.queryValue(u"token").toUtf8();
    if (token.isEmpty())
        co_return storageError(
            400, "InvalidRequest", "Invalid Input", QStringLiteral("querystring must have required property 'token'"));
    // Verified against the bucket and key in the address, so a token made for one object does not
    // open another.
    const UrlSigner::Checked checked = m_signer.verify(token, target.bucket, target.key, nowSeconds());
    switch (checked.failure) {
    case UrlSigner::Failure::None:
        break;
    case UrlSigner::Failure::Expired:
        co_return storageError(400, "ExpiredToken", "ExpiredToken", QStringLiteral("The provided token has expired."));
    // A token for another object gets the same answer as a broken one. Expiry alone is told apart.
    case UrlSigner::Failure::WrongObject:
    case UrlSigner::Failure::Invalid:
        co_return storageError(400, "InvalidSignature", "InvalidSignature", QStringLiteral("The signature is invalid"));
    }
    // A render address carries its transform in the token, a plain one none.
    if (render != checked.transform.has_value())
        co_return storageError(400, "InvalidSignature", "InvalidSignature", QStringLiteral("The signature is invalid"));
    // Read as the gateway because the request names no caller. The right to read was settled when
    // the address was signed.
    const auto found = co_await metadata(nullptr, target);
    if (!found)
        co_return objectNotFound();
    // Uses the transform from the token, so changing the query cannot alter the signed size or
    // quality.
    co_return co_await serve(request, target, *found, checked.transform);
}

QCoro::Task<http::HttpResponse> StorageHandler::downloadPublic(
    http::HttpRequest request, Target target, std::optional<ImageTransform> transform)
{
    db::Transaction tx = co_await db::Transaction::beginPrivileged(m_context.pool);
    QList<db::PgParam> params { db::PgParam(target.bucket) };
    const db::PgResult bucket
        = co_await tx.exec(QByteArrayLiteral("select public from storage.buckets where id = $1"), params);
    co_await tx.rollback();
    // PostgreSQL writes a true boolean as t. A private bucket gets the same answer as a missing
    // one, so its existence is not disclosed.
    if (bucket.rows() == 0 || bucket.value(0, 0) != "t")
        co_return bucketNotFound();
    const auto found = co_await metadata(nullptr, target);
    if (!found)
        co_return objectNotFound();
    co_return co_await serve(request, target, *found, transform);
}

// An object the policies hide is answered as not found, not as forbidden.
QCoro::Task<http::HttpResponse> StorageHandler::downloadAuthenticated(
    http::HttpRequest request, Caller caller, Target target, std::optional<ImageTransform> transform)
{
    const auto found = co_await metadata(&caller, target);
    if (!found)
        co_return objectNotFound();
    co_return co_await serve(request, target, *found, transform);
}

} // namespace quenli::gateway::storage
