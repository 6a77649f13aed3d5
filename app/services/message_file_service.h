#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QString>

namespace quenli::supabase {
class SupabaseClient;
}

namespace quenli::services {

/// The private storage bucket of message attachments.
inline const QString kMessageFilesBucket = QStringLiteral("messages");

/// Message attachments in the "messages" bucket and the extensions' webhook
/// that slash commands reach. Stateless; failures reach the caller.
class MessageFileService {
public:
    explicit MessageFileService(supabase::SupabaseClient &client)
        : m_client(client)
    {
    }

    /// Stores the bytes at `objectPath` of the bucket, never over an
    /// existing object; returns the attachment path ("messages/" + objectPath).
    [[nodiscard]] QCoro::Task<QString> upload(QString objectPath, QByteArray bytes, QString fileName);
    /// Calls the server function "extension-webhook" with `body`; its answer is not read.
    [[nodiscard]] QCoro::Task<> invokeExtensionWebhook(QJsonObject body);

private:
    supabase::SupabaseClient &m_client;
};

} // namespace quenli::services
