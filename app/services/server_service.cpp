#include "services/server_service.h"

#include "services/backend_names.h"
#include "services/changed_rows.h"
#include "services/json_body.h"
#include "services/order_index.h"
#include "supabase/storage_client.h"
#include "supabase/supabase_client.h"

#include <QJsonArray>
#include <QMimeDatabase>

namespace quenli::services {

namespace {

const QString kServerOrder = QStringLiteral("server_order");
const QString kIconBucket = QStringLiteral("server-icons");
const QString kIconPrefix = QStringLiteral("server-icons/");

QJsonArray idArray(const QStringList &ids)
{
    return QJsonArray::fromStringList(ids);
}

QJsonArray starterChannels(const QString &serverId, const QString &textCategory, const QString &voiceCategory)
{
    QJsonObject text = jsonPair(kServerId, serverId, QStringLiteral("name"), QStringLiteral("general"));
    text.insert(QLatin1String("type"), QStringLiteral("text"));
    text.insert(QLatin1String("category_id"), textCategory);
    QJsonObject voice = jsonPair(kServerId, serverId, QStringLiteral("name"), QStringLiteral("General"));
    voice.insert(QLatin1String("type"), QStringLiteral("voice"));
    voice.insert(QLatin1String("category_id"), voiceCategory);
    return QJsonArray { text, voice };
}

QStringList idsOf(const QJsonArray &rows)
{
    QStringList ids;
    for (const QJsonValue &row : rows)
        ids.append(row.toObject().value(kId).toString());
    return ids;
}

QJsonObject starterOrders(const QString &textCategory, const QString &voiceCategory, const QJsonArray &channels)
{
    return jsonPair(QStringLiteral("category_order"), idArray(QStringList { textCategory, voiceCategory }),
        QStringLiteral("channel_order"), idArray(idsOf(channels)));
}

supabase::UploadOptions iconUploadOptions()
{
    supabase::UploadOptions options;
    options.cacheControl = QStringLiteral("3600");
    options.upsert = true;
    return options;
}

} // namespace

QCoro::Task<QStringList> ServerService::fetchServerOrder(QString userId)
{
    supabase::PostgrestQuery query = m_client.from(kUsers);
    query.select(kServerOrder).eq(kId, userId);
    const QJsonObject row = co_await query.single();
    QStringList order;
    for (const QJsonValue &id : row.value(kServerOrder).toArray())
        order.append(id.toString());
    co_return order;
}

QCoro::Task<QList<models::Server>> ServerService::fetchServersOrdered(QString userId)
{
    const QStringList order = co_await fetchServerOrder(userId);
    if (order.isEmpty())
        co_return QList<models::Server>();
    supabase::PostgrestQuery query = m_client.from(kServers);
    query.select().in(kId, order);
    const QJsonArray rows = co_await query.execute();
    QList<models::Server> servers;
    for (const QJsonValue &row : rows)
        servers.append(models::Server::fromJson(row.toObject()));
    co_return sortedByOrder(servers, order);
}

QCoro::Task<std::optional<models::Server>> ServerService::fetchServer(QString serverId)
{
    supabase::PostgrestQuery query = m_client.from(kServers);
    query.select().eq(kId, serverId);
    const std::optional<QJsonObject> row = co_await query.maybeSingle();
    if (!row)
        co_return std::nullopt;
    co_return models::Server::fromJson(*row);
}

QCoro::Task<models::Server> ServerService::createServer(QString name, QString ownerId)
{
    supabase::PostgrestQuery insertServer = m_client.from(kServers);
    insertServer.insert(jsonPair(QStringLiteral("name"), name, QStringLiteral("owner_id"), ownerId)).select();
    const QJsonObject serverRow = co_await insertServer.single();
    const models::Server server = models::Server::fromJson(serverRow);

    supabase::PostgrestQuery insertMember = m_client.from(kMembers);
    insertMember.insert(jsonPair(kServerId, server.id, kUserId, ownerId));
    co_await insertMember.execute();

    supabase::PostgrestQuery insertText = m_client.from(kCategories);
    insertText.insert(jsonPair(kServerId, server.id, QStringLiteral("name"), QStringLiteral("Text"))).select();
    const QJsonObject text = co_await insertText.single();
    supabase::PostgrestQuery insertVoice = m_client.from(kCategories);
    insertVoice.insert(jsonPair(kServerId, server.id, QStringLiteral("name"), QStringLiteral("Voice"))).select();
    const QJsonObject voice = co_await insertVoice.single();
    const QString textId = text.value(kId).toString();
    const QString voiceId = voice.value(kId).toString();

    supabase::PostgrestQuery insertChannels = m_client.from(kChannels);
    insertChannels.insert(starterChannels(server.id, textId, voiceId)).select();
    const QJsonArray channels = co_await insertChannels.execute();

    const QJsonObject orders = starterOrders(textId, voiceId, channels);
    supabase::PostgrestQuery writeOrders = m_client.from(kServers);
    writeOrders.update(orders).eq(kId, server.id).select(kId);
    const QJsonArray changed = co_await writeOrders.execute();
    requireChanged(changed);
    co_return server;
}

QCoro::Task<> ServerService::renameServer(QString serverId, QString name)
{
    supabase::PostgrestQuery query = m_client.from(kServers);
    query.update(jsonField(QStringLiteral("name"), name)).eq(kId, serverId).select(kId);
    const QJsonArray changed = co_await query.execute();
    requireChanged(changed);
}

QCoro::Task<> ServerService::deleteServer(QString serverId)
{
    supabase::PostgrestQuery query = m_client.from(kServers);
    query.remove().eq(kId, serverId).select(kId);
    const QJsonArray changed = co_await query.execute();
    requireChanged(changed);
}

QCoro::Task<> ServerService::leaveServer(QString serverId, QString userId)
{
    // No membership left is what leaving asks for, so an empty result is no failure.
    supabase::PostgrestQuery query = m_client.from(kMembers);
    query.remove().eq(kServerId, serverId).eq(kUserId, userId);
    co_await query.execute();
}

QCoro::Task<> ServerService::kickMember(QString memberId)
{
    supabase::PostgrestQuery query = m_client.from(kMembers);
    query.remove().eq(kId, memberId).select(kId);
    const QJsonArray changed = co_await query.execute();
    requireChanged(changed);
}

QCoro::Task<> ServerService::transferOwnership(QString serverId, QString newOwnerId)
{
    supabase::PostgrestQuery query = m_client.from(kServers);
    query.update(jsonField(QStringLiteral("owner_id"), newOwnerId)).eq(kId, serverId).select(kId);
    const QJsonArray changed = co_await query.execute();
    requireChanged(changed);
}

QCoro::Task<> ServerService::updateServerOrder(QString userId, QStringList serverIds)
{
    supabase::PostgrestQuery query = m_client.from(kUsers);
    query.update(jsonField(kServerOrder, idArray(serverIds))).eq(kId, userId).select(kId);
    const QJsonArray changed = co_await query.execute();
    requireChanged(changed);
}

QCoro::Task<QString> ServerService::uploadServerIcon(QString serverId, QByteArray bytes)
{
    const QString objectPath = serverId + QStringLiteral("/icon.jpg");
    supabase::StorageBucket bucket = m_client.storage().from(kIconBucket);
    // The bucket takes images only: the type is what the bytes are, whatever the name says.
    supabase::UploadOptions options = iconUploadOptions();
    options.contentType = QMimeDatabase().mimeTypeForData(bytes).name();
    co_await bucket.upload(objectPath, bytes, options);
    const QString storedPath = kIconPrefix + objectPath;
    supabase::PostgrestQuery query = m_client.from(kServers);
    query.update(jsonField(QStringLiteral("icon_url"), storedPath)).eq(kId, serverId).select(kId);
    const QJsonArray changed = co_await query.execute();
    requireChanged(changed);
    co_return storedPath;
}

QString serverIconObjectPath(QString storedPath)
{
    const qsizetype at = storedPath.indexOf(kIconPrefix);
    if (at >= 0)
        storedPath.remove(at, kIconPrefix.size());
    return storedPath;
}

QCoro::Task<> ServerService::removeServerIcon(QString serverId, QString iconPath)
{
    supabase::StorageBucket bucket = m_client.storage().from(kIconBucket);
    co_await bucket.remove(QStringList(serverIconObjectPath(iconPath)));
    supabase::PostgrestQuery query = m_client.from(kServers);
    query.update(jsonField(QStringLiteral("icon_url"), QJsonValue(QJsonValue::Null))).eq(kId, serverId).select(kId);
    const QJsonArray changed = co_await query.execute();
    requireChanged(changed);
}

QCoro::Task<QList<QJsonObject>> ServerService::fetchMembersWithProfiles(QString serverId)
{
    supabase::PostgrestQuery query = m_client.from(kMembers);
    query.select(QStringLiteral("*, users(*)")).eq(kServerId, serverId);
    const QJsonArray rows = co_await query.execute();
    QList<QJsonObject> members;
    members.reserve(rows.size());
    for (const QJsonValue &row : rows)
        members.append(row.toObject());
    co_return members;
}

} // namespace quenli::services
