/*
 * Turns storage requests into object writes and deletions, keeping a row in storage.objects and a
 * file on disk in step. A request enters at handle, which splits the path into bucket and key,
 * answers public and signed reads before any authentication, then picks one task by access word
 * and method. Uploads write the row, then the file, then commit; deletions commit first and unlink
 * afterwards. Either way an interruption tends to leave a stray file, not a row without bytes.
 * Row-level security decides inside each caller's transaction, and its refusals become storage
 * error replies.
 */
#include "gateway/storage/storage_handler.h"

#include "core/logging.h"
#include "gateway/storage/multipart_form.h"
#include "gateway/storage/object_key.h"
#include "gateway/storage/storage_reply.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace quenli::gateway::storage {

namespace {

// Pieces of a request path. The key stays encoded so that its decoding and its validity check
// happen together in handle.
struct Route {
    QList<QByteArray> head; // the route's own segments
    QByteArray bucket;
    QByteArray rawKey; // still percent-encoded; empty when none
};

// "/object/sign/messages/a/b.png" -> head {object, sign}, bucket messages, key a/b.png.
Route splitRoute(const QByteArray &rawSubPath, int headSegments)
{
    // The path starts with a slash, so the split yields an empty first part. It is dropped to make
    // headSegments count real segments.
    QList<QByteArray> parts = rawSubPath.split('/');
    if (!parts.isEmpty() && parts.first().isEmpty())
        parts.removeFirst();
    Route route;
    route.head = parts.mid(0, headSegments);
    if (parts.size() > headSegments)
        route.bucket = parts.at(headSegments);
    // Joining with slashes restores a nested key. For /object/messages/ the rest is an empty part,
    // so rawKey is empty and the route counts as having no key.
    if (parts.size() > headSegments + 1)
        route.rawKey = parts.mid(headSegments + 1).join('/');
    return route;
}

std::optional<ImageTransform> transformOf(const http::HttpRequest &request)
{
    return ImageTransform::fromValues(request.queryValue(u"width"), request.queryValue(u"height"),
        request.queryValue(u"resize"), request.queryValue(u"quality"));
}

// 42501 is PostgreSQL's insufficient_privilege, raised when a new row fails a row-level security
// check and also when a table grant is missing.
bool isPolicyRefusal(const db::PgError &error)
{
    return error.sqlState() == u"42501";
}

// Accepts a bare number of seconds as well as a full header value: 3600 becomes max-age=3600,
// max-age=60 passes unchanged, and an empty value becomes no-cache.
QString cacheControlOf(const QByteArray &header)
{
    const QString value = QString::fromLatin1(header).trimmed();
    if (value.isEmpty())
        return QStringLiteral("no-cache");
    bool number = false;
    value.toLongLong(&number);
    return number ? QStringLiteral("max-age=") + value : value;
}

// Case and outer spaces do not matter, but the word does: " TRUE " counts, while 1 or yes does
// not.
bool isTrue(const QByteArray &text)
{
    return text.trimmed().toLower() == "true";
}

// Drops parameters and lowers the case, so "Text/HTML; charset=utf-8" becomes text/html.
// mimeAllowed compares case-sensitively and relies on this form.
QString mimeOf(const QByteArray &contentType)
{
    const QString mime = QString::fromLatin1(contentType).section(u';', 0, 0).trimmed().toLower();
    return mime.isEmpty() ? QStringLiteral("application/octet-stream") : mime;
}

// What an upload stores: the raw body with its headers, or the file part of
// a form (how browsers send a Blob) with the form's fields over the headers.
std::optional<StorageHandler::Upload> uploadOf(http::HttpRequest &request)
{
    StorageHandler::Upload upload;
    // PUT means replace, whatever the header says.
    upload.upsert = request.method == "PUT" || isTrue(request.header("x-upsert"));
    QByteArray cacheControl = request.header("cache-control");
    const QByteArray contentType = request.header("content-type");
    if (!isMultipartForm(contentType)) {
        // The body is moved out to spare a copy, so request.body must not be read after this call.
        upload.bytes = std::move(request.body);
        upload.mime = mimeOf(contentType);
        upload.cacheControl = cacheControlOf(cacheControl);
        return upload;
    }
    std::optional<QList<FormPart>> parts = parseMultipartForm(contentType, request.body);
    if (!parts)
        return std::nullopt;
    // Points into parts, which must stay alive and unchanged until the bytes are copied below.
    const FormPart *file = nullptr;
    for (const FormPart &part : std::as_const(*parts)) {
        // The first part with a file name wins. Later ones do not replace it.
        if (part.fileName && !file)
            file = &part;
        else if (part.name == u"cacheControl")
            cacheControl = part.body;
        else if (part.name == u"upsert")
            upload.upsert = upload.upsert || isTrue(part.body);
    }
    // Without a file name anywhere, a part with an empty field name is taken as the file. If
    // several qualify, the last one is used.
    if (!file) {
        for (const FormPart &part : std::as_const(*parts)) {
            if (part.name.isEmpty())
                file = &part;
        }
    }
    if (!file)
        return std::nullopt;
    upload.bytes = file->body;
    upload.mime = mimeOf(file->contentType);
    // Converted only here because a cacheControl field may have replaced the header value during
    // the loop.
    upload.cacheControl = cacheControlOf(cacheControl);
    return upload;
}

bool mimeAllowed(const QString &mime, const QJsonArray &allowed)
{
    // An empty list means no restriction, which is also what upload gets for a bucket whose
    // allowed_mime_types is null.
    if (allowed.isEmpty())
        return true;
    for (const QJsonValue &entry : allowed) {
        const QString pattern = entry.toString();
        if (pattern == mime || (pattern.endsWith(u"/*") && mime.startsWith(pattern.chopped(1))))
            return true;
    }
    return false;
}

} // namespace

// The context is kept by reference and must outlive the handler.
StorageHandler::StorageHandler(const Context &context)
    : m_context(context)
    , m_signer(context.config.jwtSecret)
{
    QDir().mkpath(m_context.config.storageDir);
}

// Whole seconds, with the fraction cut off: 1,999,999 microseconds give 1. Signing and verifying
// both take their time from here.
qint64 StorageHandler::nowSeconds() const
{
    return m_context.clock.now().microseconds() / 1'000'000;
}

// An empty result means that no usable path exists, so callers that write or remove must check for
// it.
QString StorageHandler::filePath(const Target &target) const
{
    return objectFilePath(m_context.config.storageDir, target.bucket, target.key);
}

// The order of the branches matters: routes that need no caller come first, and whatever matches
// no branch falls through to the 405 at the end.
QCoro::Task<http::HttpResponse> StorageHandler::handle(http::HttpRequest request)
{
    const QByteArray &raw = request.rawSubPath;
    const QByteArray &method = request.method;
    const bool render = raw.startsWith("/render/image/");
    const bool objectRoute = raw.startsWith("/object/");
    if (!render && !objectRoute)
        co_return storageError(404, "NotFound", "Not Found", QStringLiteral("Route not found"));

    // Which form: the optional access word after /object or /render/image.
    const QList<QByteArray> parts = raw.split('/');
    // These indexes count the empty part before the leading slash. In /render/image/sign/b/k the
    // access word is part 3, in /object/sign/b/k it is part 2.
    const int accessIndex = render ? 3 : 2;
    const QByteArray access = parts.size() > accessIndex ? parts.at(accessIndex) : QByteArray();
    const bool named = access == "public" || access == "sign" || access == "authenticated";
    // Once the empty part is gone, the index equals the number of head segments. Without an access
    // word the head is one shorter: /object/messages/a.png gives 1, so messages is the bucket.
    const Route route = splitRoute(raw, accessIndex + (named ? 0 : -1));

    // Checked after decoding, so an escaped slash is judged as a slash.
    const QString bucket = QString::fromUtf8(QByteArray::fromPercentEncoding(route.bucket));
    if (!isValidBucketId(bucket))
        co_return bucketNotFound();
    std::optional<QString> key;
    if (!route.rawKey.isEmpty()) {
        key = decodeObjectKey(route.rawKey);
        if (!key)
            co_return invalidKey();
    }
    // The key is empty on bucket-wide routes. Branches test the optional, not this string, to know
    // whether a key was given.
    const Target target { bucket, key.value_or(QString()) };

    // Public and signed reads need no key: the address itself is the grant.
    if (method == "GET" && access == "public" && key) {
        // Stays unset on /object routes, where size parameters in the query have no effect.
        std::optional<ImageTransform> transform;
        if (render) {
            transform = transformOf(request);
            if (!transform)
                co_return storageError(
                    400, "InvalidRequest", "Invalid Input", QStringLiteral("Invalid transformation"));
        }
        co_return co_await downloadPublic(request, target, transform);
    }
    // No transform is read from the query here, since downloadSigned takes it from the verified
    // token.
    if (method == "GET" && access == "sign" && key)
        co_return co_await downloadSigned(request, target, render);

    // Public and signed GETs without a key also arrive here and, once authenticated, end in the
    // 404 or 405 below.
    const AuthResult auth = m_context.auth.authenticate(request);
    if (auto refused = RequestAuth::apiKeyError(auth))
        co_return *refused;
    if (!auth.ok())
        co_return storageError(403, "InvalidJWT", "Unauthorized", auth.message);
    // Refers into auth, which lives in this coroutine's frame. The tasks started below take their
    // own copy.
    const Caller &caller = auth.caller;

    if (render) {
        if (method != "GET" || access != "authenticated" || !key)
            co_return storageError(404, "NotFound", "Not Found", QStringLiteral("Route not found"));
        const auto transform = transformOf(request);
        if (!transform)
            co_return storageError(400, "InvalidRequest", "Invalid Input", QStringLiteral("Invalid transformation"));
        co_return co_await downloadAuthenticated(request, caller, target, transform);
    }
    if (access == "sign" && method == "POST") {
        if (key)
            co_return co_await sign(request, caller, target);
        co_return co_await signMany(request, caller, bucket);
    }
    if (access == "authenticated" && method == "GET" && key)
        co_return co_await downloadAuthenticated(request, caller, target, std::nullopt);
    // Plain /object/bucket/key addresses. A GET here behaves exactly like one under
    // /authenticated.
    if (!named) {
        if ((method == "POST" || method == "PUT") && key) {
            // Takes the body out of request, so nothing after this may use it.
            std::optional<Upload> body = uploadOf(request);
            if (!body)
                co_return storageError(400, "InvalidRequest", "Invalid Input",
                    QStringLiteral("The multipart form has no well-formed file part"));
            co_return co_await upload(std::move(*body), caller, target);
        }
        if (method == "DELETE" && key)
            co_return co_await removeOne(caller, target);
        if (method == "DELETE")
            co_return co_await removeMany(request, caller, bucket);
        if (method == "GET" && key)
            co_return co_await downloadAuthenticated(request, caller, target, std::nullopt);
    }
    co_return storageError(405, "MethodNotAllowed", "Method Not Allowed", QStringLiteral("Method not allowed"));
}

// Checks the bucket's limits, writes the row, then the file, then commits. Every refusal returns
// before the commit, so the row change is not kept.
QCoro::Task<http::HttpResponse> StorageHandler::upload(Upload upload, Caller caller, Target target)
{
    const QString path = filePath(target);
    if (path.isEmpty())
        co_return invalidKey();
    const QString &mime = upload.mime;
    const QByteArray &bytes = upload.bytes;
    const bool upsert = upload.upsert;

    db::Transaction tx = co_await db::Transaction::begin(m_context.pool, caller);
    QList<db::PgParam> bucketParams { db::PgParam(target.bucket) };
    const db::PgResult bucket = co_await tx.exec(
        QByteArrayLiteral("select file_size_limit, coalesce(to_jsonb(allowed_mime_types), '[]')::text"
                          " from storage.buckets where id = $1"),
        bucketParams);
    if (bucket.rows() == 0)
        co_return bucketNotFound();
    // A null limit means unlimited, and the limit itself is allowed: with 1000, an object of 1000
    // bytes passes and one of 1001 is refused.
    if (!bucket.isNull(0, 0) && bytes.size() > bucket.value(0, 0).toLongLong())
        co_return storageError(
            413, "EntityTooLarge", "Payload too large", QStringLiteral("The object exceeded the maximum allowed size"));
    if (!mimeAllowed(mime, QJsonDocument::fromJson(bucket.value(0, 1)).array()))
        co_return storageError(
            415, "InvalidMimeType", "invalid_mime_type", QStringLiteral("mime type %1 is not supported").arg(mime));

    // Stored with its quotes because serve compares it directly with the if-none-match header. It
    // depends on the bytes alone, so uploading equal content again keeps the tag.
    const QByteArray etag = '"' + QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex() + '"';
    // serve reads eTag, mimetype, cacheControl and lastModified back by these exact names, so
    // renaming one here silently turns on its fallback there.
    const QJsonObject metadata {
        { QStringLiteral("eTag"), QString::fromLatin1(etag) },
        { QStringLiteral("size"), bytes.size() },
        { QStringLiteral("mimetype"), mime },
        { QStringLiteral("cacheControl"), upload.cacheControl },
        { QStringLiteral("lastModified"), m_context.clock.now().toIso() },
        { QStringLiteral("contentLength"), bytes.size() },
        { QStringLiteral("httpStatusCode"), 200 },
    };
    QList<db::PgParam> params { db::PgParam(target.bucket), db::PgParam(target.key),
        db::PgParam(QJsonDocument(metadata).toJson(QJsonDocument::Compact)) };
    const QByteArray insert = QByteArrayLiteral(
        "insert into storage.objects (bucket_id, name, owner, metadata) values ($1, $2, auth.uid(), $3::jsonb)");
    db::PgResult written;
    try {
        // With upsert a conflict on bucket and name updates the existing row, which keeps its id.
        // Without it the conflict raises 23505, answered below as a duplicate.
        written = co_await tx.exec(insert
                + (upsert
                        ? QByteArrayLiteral(" on conflict (bucket_id, name) do update set metadata = excluded.metadata,"
                                            " owner = excluded.owner, updated_at = now() returning id::text")
                        : QByteArrayLiteral(" returning id::text")),
            params);
    } catch (const db::PgError &error) {
        if (error.sqlState() == u"23505")
            co_return storageError(
                409, "ResourceAlreadyExists", "Duplicate", QStringLiteral("The resource already exists"));
        if (isPolicyRefusal(error))
            co_return policyRefused();
        throw;
    }

    // The bytes go in place only once the row is accepted; a failed commit
    // leaves at worst an unreferenced file.
    QDir().mkpath(QFileInfo(path).path());
    // The path is worked out again now that the folder exists. A different answer is refused, so
    // the write goes only to the path obtained at the start.
    if (filePath(target) != path)
        co_return invalidKey();
    // QSaveFile writes to a temporary file and renames it on commit, so a reader never meets half
    // an object and a failed write leaves the old file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        qCWarning(core::lcGatewayStorage) << "cannot write object" << target.bucket << target.key << file.errorString();
        co_return storageError(
            500, "InternalError", "Internal Server Error", QStringLiteral("Cannot store the object"));
    }
    // Must follow the file write: committing earlier would keep a row whose bytes could still fail
    // to reach the disk.
    co_await tx.commit();
    const QJsonObject reply { { QStringLiteral("Id"), written.text(0, 0) },
        { QStringLiteral("Key"), target.bucket + u'/' + target.key } };
    co_return http::HttpResponse::json(200, QJsonDocument(reply));
}

QCoro::Task<http::HttpResponse> StorageHandler::removeMany(http::HttpRequest request, Caller caller, QString bucket)
{
    // Malformed JSON parses to an empty object, so it ends in the same 400 as a missing or empty
    // array.
    const QJsonValue prefixes = QJsonDocument::fromJson(request.body).object().value(u"prefixes");
    if (!prefixes.isArray() || prefixes.toArray().isEmpty())
        co_return storageError(
            400, "InvalidRequest", "Invalid Input", QStringLiteral("prefixes must be a non-empty array"));
    // All names are checked before the transaction starts, so one bad name refuses the whole batch
    // with nothing deleted.
    QJsonArray names;
    for (const QJsonValue &value : prefixes.toArray()) {
        if (!value.isString() || !isValidObjectKey(value.toString()))
            co_return invalidKey();
        names.append(value);
    }
    db::Transaction tx = co_await db::Transaction::begin(m_context.pool, caller);
    QList<db::PgParam> params { db::PgParam(bucket), db::PgParam(QJsonDocument(names).toJson(QJsonDocument::Compact)) };
    db::PgResult deleted;
    try {
        // The names travel as one JSON parameter, which keeps the statement the same for any
        // count. A name given twice still matches its row once.
        deleted = co_await tx.exec(
            QByteArrayLiteral(
                "delete from storage.objects o where o.bucket_id = $1"
                " and o.name in (select jsonb_array_elements_text($2::jsonb)) returning to_jsonb(o)::text"),
            params);
    } catch (const db::PgError &error) {
        if (isPolicyRefusal(error))
            co_return policyRefused();
        throw;
    }
    // Files are removed only after this succeeds, because a rollback could not bring them back. A
    // file left behind is out of reach, since reads look up the row first.
    co_await tx.commit();
    QJsonArray reply;
    // Works from the rows really deleted, not the names requested. Objects that are absent or
    // hidden by policy keep their files and are missing from the reply, which may be an empty
    // array with status 200.
    for (int row = 0; row < deleted.rows(); ++row) {
        const QJsonObject object = QJsonDocument::fromJson(deleted.value(row, 0)).object();
        const QString path = filePath({ bucket, object.value(u"name").toString() });
        if (!path.isEmpty())
            QFile::remove(path);
        reply.append(object);
    }
    co_return http::HttpResponse::json(200, QJsonDocument(reply));
}

QCoro::Task<http::HttpResponse> StorageHandler::removeOne(Caller caller, Target target)
{
    db::Transaction tx = co_await db::Transaction::begin(m_context.pool, caller);
    QList<db::PgParam> params { db::PgParam(target.bucket), db::PgParam(target.key) };
    db::PgResult deleted;
    try {
        deleted = co_await tx.exec(
            QByteArrayLiteral("delete from storage.objects where bucket_id = $1 and name = $2 returning id"), params);
    } catch (const db::PgError &error) {
        if (isPolicyRefusal(error))
            co_return policyRefused();
        throw;
    }
    // Covers both an absent object and one the policies hide from the caller. Unlike removeMany,
    // this form reports it as an error.
    if (deleted.rows() == 0)
        co_return objectNotFound();
    co_await tx.commit();
    QFile::remove(filePath(target));
    co_return http::HttpResponse::json(200, QByteArrayLiteral(R"({"message":"Successfully deleted"})"));
}

} // namespace quenli::gateway::storage
