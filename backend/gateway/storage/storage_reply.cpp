/*
 * Builds the JSON error replies shared by the storage handlers, with every fixed reply going
 * through storageError.
 */
#include "gateway/storage/storage_reply.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace quenli::gateway::storage {

http::HttpResponse storageError(int statusCode, const char *code, const char *error, const QString &message)
{
    const QJsonObject body { { QStringLiteral("statusCode"), QString::number(statusCode) },
        { QStringLiteral("code"), QString::fromLatin1(code) }, { QStringLiteral("error"), QString::fromLatin1(error) },
        { QStringLiteral("message"), message } };
    // Statuses below 500 are sent as HTTP 400, and the precise one is found in the body: a 404
    // travels as 400 with statusCode "404", while 500 stays 500.
    return http::HttpResponse::json(statusCode >= 500 ? statusCode : 400, QJsonDocument(body));
}

http::HttpResponse objectNotFound()
{
    return storageError(404, "NoSuchKey", "not_found", QStringLiteral("Object not found"));
}

http::HttpResponse bucketNotFound()
{
    return storageError(404, "NoSuchBucket", "Bucket not found", QStringLiteral("Bucket not found"));
}

http::HttpResponse invalidKey()
{
    return storageError(400, "InvalidKey", "Invalid Input", QStringLiteral("Invalid key"));
}

http::HttpResponse policyRefused()
{
    // The text is fixed, so refused deletions carry it too.
    return storageError(
        403, "AccessDenied", "Unauthorized", QStringLiteral("new row violates row-level security policy"));
}

} // namespace quenli::gateway::storage
