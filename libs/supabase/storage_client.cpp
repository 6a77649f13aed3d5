/*
 * Builds the requests and addresses for the objects of one bucket and turns failed answers into
 * StorageError. The StorageBucket methods prepare a request at once and hand it to a free
 * coroutine (runUpload, runRemove or runSign), which sends it through sendChecked and reads the
 * reply. sendChecked passes it to the client's sendAuthorized and throws what storageErrorFrom
 * makes of a failed answer. publicUrl needs no request and only puts an address together.
 */
#include "supabase/storage_client.h"

#include "core/errors.h"
#include "supabase/query_encoding.h"
#include "supabase/supabase_client.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace quenli::supabase {
namespace {

// Numbers of 0 or less and empty texts count as unset. Signed and public addresses both take their
// parameters from here, so a new transform field is added in this one place.
QList<QPair<QString, QString>> transformParameters(const ImageTransform &transform)
{
    QList<QPair<QString, QString>> parameters;
    if (transform.width > 0)
        parameters.append({ QStringLiteral("width"), QString::number(transform.width) });
    if (transform.height > 0)
        parameters.append({ QStringLiteral("height"), QString::number(transform.height) });
    if (!transform.resize.isEmpty())
        parameters.append({ QStringLiteral("resize"), transform.resize });
    if (!transform.format.isEmpty())
        parameters.append({ QStringLiteral("format"), transform.format });
    if (transform.quality > 0)
        parameters.append({ QStringLiteral("quality"), QString::number(transform.quality) });
    return parameters;
}

// In the JSON body the numbers must be numbers again, so a text that parses as an int is turned
// back: width "200" becomes 200, while resize "cover" stays a string.
QJsonObject transformObject(const ImageTransform &transform)
{
    QJsonObject object;
    for (const auto &parameter : transformParameters(transform)) {
        bool number = false;
        const int value = parameter.second.toInt(&number);
        object.insert(parameter.first, number ? QJsonValue(value) : QJsonValue(parameter.second));
    }
    return object;
}

// Text that does not parse gives an empty object, which runRemove then turns into an empty array.
QJsonValue parseJson(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

} // namespace

// An answer with HTTP status 400 and the body
// {"statusCode":"404","error":"not_found","message":"Object not found"} gives status 404 with that
// message, and "not_found" as the last argument.
core::StorageError storageErrorFrom(const HttpResponse &response)
{
    const QJsonObject body = QJsonDocument::fromJson(response.body).object();
    QString message;
    // The order matters: the first key with a non-empty string wins, so "error", often just a
    // short code, serves as the message only when the others are missing.
    for (const auto key : { QLatin1String("message"), QLatin1String("msg"), QLatin1String("error_description"),
             QLatin1String("error") }) {
        if (body.value(key).isString() && !body.value(key).toString().isEmpty()) {
            message = body.value(key).toString();
            break;
        }
    }
    // A body that is not a JSON object is quoted, cut to 300 bytes; with no body at all the
    // message is, for example, "HTTP 502".
    if (message.isEmpty())
        message = response.body.isEmpty() ? QStringLiteral("HTTP %1").arg(response.status)
                                          : QString::fromUtf8(response.body.left(300));
    // Storage answers 400 for most failures and keeps the real status in the body.
    const QJsonValue logical = body.value(QLatin1String("statusCode"));
    // The status may be a string or a number. One that is missing or does not parse gives 0 and
    // falls back to the HTTP status.
    int status = logical.isString() ? logical.toString().toInt() : logical.toInt();
    if (status == 0)
        status = response.status;
    return core::StorageError(message, status, body.value(QLatin1String("error")).toString());
}

StorageBucket::StorageBucket(SupabaseClient &client, QString bucket)
    : m_client(&client)
    , m_bucket(std::move(bucket))
{
}

QUrl StorageBucket::objectUrl(const QString &prefix, const QString &path) const
{
    QUrl url = m_client->storageUrl();
    QString encoded = url.path() + prefix + detail::encodeObjectPath(m_bucket);
    const QString key = detail::encodeObjectPath(path);
    // remove passes an empty path to address the bucket itself; a slash must not follow the bucket
    // name then.
    if (!key.isEmpty())
        encoded += QLatin1Char('/') + key;
    // The bucket and key are percent-encoded already. StrictMode keeps "%20" as it is, where the
    // default mode would encode its percent sign again as "%25".
    url.setPath(encoded, QUrl::StrictMode);
    return url;
}

namespace {

// The parameters are taken by value and live in the coroutine, so they last while the request is
// under way even if the bucket is gone. The QPointer becomes null when the client is destroyed,
// which is checked before the call.
QCoro::Task<HttpResponse> sendChecked(QPointer<SupabaseClient> client, HttpRequest request)
{
    if (!client)
        throw core::StorageError(QStringLiteral("The backend client is gone"));
    HttpResponse response = co_await client->sendAuthorized(std::move(request));
    if (!response.ok())
        throw storageErrorFrom(response);
    co_return response;
}

QCoro::Task<UploadResult> runUpload(QPointer<SupabaseClient> client, HttpRequest request, UploadResult result)
{
    const HttpResponse response = co_await sendChecked(client, std::move(request));
    const QJsonObject body = QJsonDocument::fromJson(response.body).object();
    result.id = body.value(QLatin1String("Id")).toString();
    // The service's own key replaces the full path that upload worked out; without one that value
    // stays.
    result.fullPath = body.value(QLatin1String("Key")).toString(result.fullPath);
    co_return result;
}

QCoro::Task<QJsonArray> runRemove(QPointer<SupabaseClient> client, HttpRequest request)
{
    const HttpResponse response = co_await sendChecked(client, std::move(request));
    co_return parseJson(response.body).toArray();
}

QCoro::Task<QString> runSign(QPointer<SupabaseClient> client, HttpRequest request, QByteArray storageBase)
{
    const HttpResponse response = co_await sendChecked(client, std::move(request));
    const QString signedPath
        = QJsonDocument::fromJson(response.body).object().value(QLatin1String("signedURL")).toString();
    if (signedPath.isEmpty())
        throw core::StorageError(QStringLiteral("The storage service answered without an address"), response.status);
    // The answer is relative to the storage service and already encoded.
    co_return QString::fromUtf8(QUrl::fromEncoded(storageBase + signedPath.toUtf8()).toEncoded());
}

} // namespace

QCoro::Task<UploadResult> StorageBucket::upload(QString path, QByteArray data, UploadOptions options)
{
    HttpRequest request;
    request.method = "POST";
    request.url = objectUrl(QStringLiteral("/object/"), path);
    request.headers.set("Content-Type", options.contentType.toUtf8());
    request.headers.set("Cache-Control", "max-age=" + options.cacheControl.toUtf8());
    request.headers.set("x-upsert", options.upsert ? "true" : "false");
    request.body = data;
    // Uploads ask for the Progress deadline; the other requests here keep the default one.
    request.deadline = HttpRequest::Deadline::Progress;
    UploadResult result;
    // Empty segments are dropped from the reported path: "/a//b.png" becomes "a/b.png", and in
    // bucket "pics" the full path is "pics/a/b.png".
    result.path = path.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
    result.fullPath = m_bucket + QLatin1Char('/') + result.path;
    return runUpload(m_client, std::move(request), result);
}

QCoro::Task<QJsonArray> StorageBucket::remove(QStringList paths)
{
    HttpRequest request;
    request.method = "DELETE";
    request.url = objectUrl(QStringLiteral("/object/"), {});
    request.headers.set("Content-Type", "application/json");
    QJsonObject body;
    // The names travel in the JSON body, not in the address, so they are not percent-encoded here.
    body.insert(QLatin1String("prefixes"), QJsonArray::fromStringList(paths));
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return runRemove(m_client, std::move(request));
}

QCoro::Task<QString> StorageBucket::createSignedUrl(
    QString path, int expiresInSeconds, std::optional<ImageTransform> transform)
{
    HttpRequest request;
    request.method = "POST";
    request.url = objectUrl(QStringLiteral("/object/sign/"), path);
    request.headers.set("Content-Type", "application/json");
    QJsonObject body { { QStringLiteral("expiresIn"), expiresInSeconds } };
    if (transform) {
        const QJsonObject object = transformObject(*transform);
        // A transform with no field set is left out, just as if none had been given.
        if (!object.isEmpty())
            body.insert(QStringLiteral("transform"), object);
    }
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return runSign(m_client, std::move(request), m_client->storageUrl().toEncoded());
}

QString StorageBucket::publicUrl(const QString &path, const std::optional<ImageTransform> &transform) const
{
    const QList<QPair<QString, QString>> parameters
        = transform ? transformParameters(*transform) : QList<QPair<QString, QString>>();
    // The plain and the rendered object have different addresses: a width of 200 leads to
    // "/render/image/public/" with "width=200", while no transform, or one with nothing set, leads
    // to "/object/public/".
    if (parameters.isEmpty())
        return QString::fromUtf8(objectUrl(QStringLiteral("/object/public/"), path).toEncoded());
    return QString::fromUtf8(
        detail::withQuery(objectUrl(QStringLiteral("/render/image/public/"), path), parameters).toEncoded());
}

} // namespace quenli::supabase
