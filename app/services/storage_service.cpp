#include "services/storage_service.h"

#include "supabase/storage_client.h"
#include "supabase/supabase_client.h"

#include <QJsonObject>
#include <QMimeDatabase>

namespace quenli::services {

namespace {

const QString kBucket = QStringLiteral("avatars");
const QString kPrefix = QStringLiteral("avatars/");

QJsonObject avatarPathField(const QJsonValue &value)
{
    QJsonObject object;
    object.insert(QLatin1String("avatar_path"), value);
    return object;
}

supabase::UploadOptions avatarUploadOptions(const QString &fileName, const QByteArray &bytes)
{
    supabase::UploadOptions options;
    // The bucket takes images only: the type is what the bytes are, and the
    // name's extension only when they tell nothing (a name may have none).
    const QMimeDatabase types;
    QMimeType type = types.mimeTypeForData(bytes);
    if (type.isDefault())
        type = types.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    options.contentType = type.name();
    options.cacheControl = QStringLiteral("3600");
    options.upsert = true;
    return options;
}

} // namespace

QCoro::Task<QString> StorageService::uploadAvatar(QString userId, QByteArray bytes, QString fileName)
{
    const QString objectPath = userId + u'/' + fileName;
    const supabase::UploadOptions options = avatarUploadOptions(fileName, bytes);
    co_await m_client.storage().from(kBucket).upload(objectPath, bytes, options);
    const QString storedPath = kPrefix + objectPath;
    co_await m_client.from(QString(QLatin1String("users")))
        .update(avatarPathField(storedPath))
        .eq(QString(QLatin1String("id")), userId)
        .execute();
    co_return storedPath;
}

QString avatarObjectPath(QString storedPath)
{
    const qsizetype at = storedPath.indexOf(kPrefix);
    if (at >= 0)
        storedPath.remove(at, kPrefix.size());
    return storedPath;
}

QCoro::Task<> StorageService::removeAvatar(QString userId, QString avatarPath)
{
    co_await m_client.storage().from(kBucket).remove(QStringList(avatarObjectPath(avatarPath)));
    co_await m_client.from(QString(QLatin1String("users")))
        .update(avatarPathField(QJsonValue(QJsonValue::Null)))
        .eq(QString(QLatin1String("id")), userId)
        .execute();
}

} // namespace quenli::services
