/*
 * Puts attachment bytes into the storage bucket under a path the caller picks, and passes a JSON
 * body to one named server function; the two jobs share only the client.
 */
#include "services/message_file_service.h"

#include "supabase/functions_client.h"
#include "supabase/storage_client.h"
#include "supabase/supabase_client.h"

#include <QMimeDatabase>

namespace quenli::services {

QCoro::Task<QString> MessageFileService::upload(QString objectPath, QByteArray bytes, QString fileName)
{
    supabase::UploadOptions options;
    // Served with its own type, so the signed address shows the picture.
    options.contentType = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).name();
    options.cacheControl = QStringLiteral("3600");
    // An object already at the path makes the upload fail, so no path is returned. Otherwise
    // "a/b.png" comes back as "messages/a/b.png".
    options.upsert = false;
    co_await m_client.storage().from(kMessageFilesBucket).upload(objectPath, bytes, options);
    co_return kMessageFilesBucket + u'/' + objectPath;
}

QCoro::Task<> MessageFileService::invokeExtensionWebhook(QJsonObject body)
{
    const QString name = QStringLiteral("extension-webhook");
    const QJsonValue payload(body);
    co_await m_client.functions().invoke(name, payload);
}

} // namespace quenli::services
