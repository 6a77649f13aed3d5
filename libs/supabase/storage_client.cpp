#include "supabase/storage_client.h"

#include "core/errors.h"
#include "supabase/query_encoding.h"
#include "supabase/supabase_client.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace quenli::supabase {
namespace {

QList<QPair<QString, QString>> transformParameters(const ImageTransform &transform)
{
    QList<QPair<QString, QString>> parameters;
    if (transform.width > 0)
        parameters.append({QStringLiteral("width"), QString::number(transform.width)});
    if (transform.height > 0)
        parameters.append({QStringLiteral("height"), QString::number(transform.height)});
    if (!transform.resize.isEmpty())
        parameters.append({QStringLiteral("resize"), transform.resize});
    if (!transform.format.isEmpty())
        parameters.append({QStringLiteral("format"), transform.format});
    if (transform.quality > 0)
        parameters.append({QStringLiteral("quality"), QString::number(transform.quality)});
    return parameters;
}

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

QJsonValue parseJson(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

} // namespace

core::StorageError storageErrorFrom(const HttpResponse &response)
{
    const QJsonObject body = QJsonDocument::fromJson(response.body).object();
    QString message;
    for (const auto key : {QLatin1String("message"), QLatin1String("msg"), QLatin1String("error_description"),
                           QLatin1String("error")}) {
        if (body.value(key).isString() && !body.value(key).toString().isEmpty()) {
            message = body.value(key).toString();
            break;
        }
    }
    if (message.isEmpty())
        message = response.body.isEmpty() ? QStringLiteral("HTTP %1").arg(response.status)
                                          : QString::fromUtf8(response.body.left(300));
    // Storage answers 400 for most failures and keeps the real status in the body.
    const QJsonValue logical = body.value(QLatin1String("statusCode"));
    int status = logical.isString() ? logical.toString().toInt() : logical.toInt();
    if (status == 0)
        status = response.status;
    return core::StorageError(message, status, body.value(QLatin1String("error")).toString());
}

StorageBucket::StorageBucket(SupabaseClient &client, QString bucket) : m_client(client), m_bucket(std::move(bucket)) {}

QUrl StorageBucket::objectUrl(const QString &prefix, const QString &path) const
{
    QUrl url = m_client.storageUrl();
    QString encoded = url.path() + prefix + detail::encodeObjectPath(m_bucket);
    const QString key = detail::encodeObjectPath(path);
    if (!key.isEmpty())
        encoded += QLatin1Char('/') + key;
    url.setPath(encoded, QUrl::StrictMode);
    return url;
}

QCoro::Task<UploadResult> StorageBucket::upload(const QString &path, const QByteArray &data,
                                                const UploadOptions &options)
{
    HttpRequest request;
    request.method = "POST";
    request.url = objectUrl(QStringLiteral("/object/"), path);
    request.headers.set("Content-Type", options.contentType.toUtf8());
    request.headers.set("Cache-Control", "max-age=" + options.cacheControl.toUtf8());
    request.headers.set("x-upsert", options.upsert ? "true" : "false");
    request.body = data;
    const HttpResponse response = co_await m_client.sendAuthorized(std::move(request));
    if (!response.ok())
        throw storageErrorFrom(response);
    const QJsonObject body = QJsonDocument::fromJson(response.body).object();
    UploadResult result;
    result.path = path.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
    result.id = body.value(QLatin1String("Id")).toString();
    result.fullPath = body.value(QLatin1String("Key")).toString(m_bucket + QLatin1Char('/') + result.path);
    co_return result;
}

QCoro::Task<QJsonArray> StorageBucket::remove(const QStringList &paths)
{
    HttpRequest request;
    request.method = "DELETE";
    request.url = objectUrl(QStringLiteral("/object/"), {});
    request.headers.set("Content-Type", "application/json");
    request.body = QJsonDocument(QJsonObject{{QStringLiteral("prefixes"), QJsonArray::fromStringList(paths)}})
                       .toJson(QJsonDocument::Compact);
    const HttpResponse response = co_await m_client.sendAuthorized(std::move(request));
    if (!response.ok())
        throw storageErrorFrom(response);
    co_return parseJson(response.body).toArray();
}

QCoro::Task<QString> StorageBucket::createSignedUrl(const QString &path, int expiresInSeconds,
                                                    const std::optional<ImageTransform> &transform)
{
    HttpRequest request;
    request.method = "POST";
    request.url = objectUrl(QStringLiteral("/object/sign/"), path);
    request.headers.set("Content-Type", "application/json");
    QJsonObject body{{QStringLiteral("expiresIn"), expiresInSeconds}};
    if (transform) {
        const QJsonObject object = transformObject(*transform);
        if (!object.isEmpty())
            body.insert(QStringLiteral("transform"), object);
    }
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    const HttpResponse response = co_await m_client.sendAuthorized(std::move(request));
    if (!response.ok())
        throw storageErrorFrom(response);
    const QString signedPath = QJsonDocument::fromJson(response.body).object().value(QLatin1String("signedURL")).toString();
    if (signedPath.isEmpty())
        throw core::StorageError(QStringLiteral("The storage service answered without an address"), response.status);
    // The answer is relative to the storage service and already encoded.
    const QUrl resolved = QUrl::fromEncoded(m_client.storageUrl().toEncoded() + signedPath.toUtf8());
    co_return QString::fromUtf8(resolved.toEncoded());
}

QString StorageBucket::publicUrl(const QString &path, const std::optional<ImageTransform> &transform) const
{
    const QList<QPair<QString, QString>> parameters = transform ? transformParameters(*transform)
                                                                : QList<QPair<QString, QString>>();
    if (parameters.isEmpty())
        return QString::fromUtf8(objectUrl(QStringLiteral("/object/public/"), path).toEncoded());
    return QString::fromUtf8(
        detail::withQuery(objectUrl(QStringLiteral("/render/image/public/"), path), parameters).toEncoded());
}

} // namespace quenli::supabase
