#include "services/storage_service.h"

#include "supabase/storage_client.h"
#include "supabase/supabase_client.h"

#include <QJsonObject>

namespace quenli::services {

using namespace Qt::StringLiterals;

namespace {
const QString kBucket = u"avatars"_s;
const QString kPrefix = u"avatars/"_s;
}

QCoro::Task<QString> StorageService::uploadAvatar(QString userId, QByteArray bytes, QString fileName)
{
    const QString objectPath = userId + u'/' + fileName;
    supabase::UploadOptions options;
    options.cacheControl = u"3600"_s;
    options.upsert = true;
    co_await m_client.storage().from(kBucket).upload(objectPath, bytes, options);
    const QString storedPath = kPrefix + objectPath;
    co_await m_client.from(u"users"_s)
        .update(QJsonObject { { u"avatar_path"_s, storedPath } })
        .eq(u"id"_s, userId)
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
    co_await m_client.storage().from(kBucket).remove({ avatarObjectPath(avatarPath) });
    co_await m_client.from(u"users"_s)
        .update(QJsonObject { { u"avatar_path"_s, QJsonValue(QJsonValue::Null) } })
        .eq(u"id"_s, userId)
        .execute();
}

} // namespace quenli::services
