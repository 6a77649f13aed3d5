/*
 * Reads, creates and changes a server's channels and categories through table queries. Renames,
 * moves, deletions and new orders go through updateNamed or deleteNamed, which throw when no row
 * was changed. Creations return the stored row as a model. The display order is kept as id lists
 * in the server's row, apart from the channels and categories themselves.
 */
#include "services/channel_service.h"

#include "services/backend_names.h"
#include "services/changed_rows.h"
#include "services/json_body.h"
#include "supabase/supabase_client.h"

#include <QJsonArray>

namespace quenli::services {

namespace {

const QString kName = QStringLiteral("name");

// Without a category the key is left out altogether, so the backend's default for the column
// applies.
QJsonObject channelInsert(
    const std::optional<QString> &categoryId, const QString &name, const QString &serverId, models::ChannelType type)
{
    QJsonObject row = jsonField(kServerId, serverId);
    row.insert(kName, name);
    row.insert(QLatin1String("type"), models::storedName(type));
    if (categoryId)
        row.insert(QLatin1String("category_id"), *categoryId);
    return row;
}

QJsonObject categoryInsert(const QString &name, const QString &serverId)
{
    QJsonObject row = jsonField(kServerId, serverId);
    row.insert(kName, name);
    return row;
}

// For updates, where null must be written explicitly: a missing key would leave the column
// unchanged.
QJsonValue nullable(const std::optional<QString> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

} // namespace

// select(kId) makes the update return the ids of the rows it changed. Without it the reply could
// not show that no row matched, and requireChanged would have nothing to judge by. The table needs
// an "id" column.
QCoro::Task<> ChannelService::updateNamed(QString table, QString id, QJsonObject values)
{
    supabase::PostgrestQuery query = m_client.from(table);
    // The chained calls build up `query` itself, which is then executed; their return value is not
    // needed.
    query.update(values).eq(kId, id).select(kId);
    const QJsonArray changed = co_await query.execute();
    requireChanged(changed);
}

// Works like updateNamed: deleting a row that is already gone throws instead of passing as done.
QCoro::Task<> ChannelService::deleteNamed(QString table, QString id)
{
    supabase::PostgrestQuery query = m_client.from(table);
    query.remove().eq(kId, id).select(kId);
    const QJsonArray changed = co_await query.execute();
    requireChanged(changed);
}

// The query asks for no order, so callers must sort the channels themselves, for example by the
// server's "channel_order". A server without channels gives an empty list.
QCoro::Task<QList<models::Channel>> ChannelService::fetchChannels(QString serverId)
{
    supabase::PostgrestQuery query = m_client.from(kChannels);
    query.select().eq(kServerId, serverId);
    const QJsonArray rows = co_await query.execute();
    QList<models::Channel> channels;
    channels.reserve(rows.size());
    for (const QJsonValue &row : rows)
        channels.append(models::Channel::fromJson(row.toObject()));
    co_return channels;
}

// Fetches only the name and the server id, as plain JSON, which is too little for a Channel model.
// A channel that is not found gives none rather than an error.
QCoro::Task<std::optional<QJsonObject>> ChannelService::fetchChannelLabel(QString channelId)
{
    supabase::PostgrestQuery query = m_client.from(kChannels);
    query.select(QStringLiteral("name,server_id")).eq(kId, channelId).limit(1);
    const QJsonArray rows = co_await query.execute();
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return rows.first().toObject();
}

QCoro::Task<models::Channel> ChannelService::createChannel(
    std::optional<QString> categoryId, QString name, QString serverId, models::ChannelType type)
{
    supabase::PostgrestQuery query = m_client.from(kChannels);
    // select() makes the insert return the new row, so the result also carries what the backend
    // filled in.
    query.insert(channelInsert(categoryId, name, serverId, type)).select();
    const QJsonObject row = co_await query.single();
    co_return models::Channel::fromJson(row);
}

QCoro::Task<> ChannelService::renameChannel(QString channelId, QString name)
{
    const QJsonObject values = jsonField(kName, name);
    co_await updateNamed(kChannels, channelId, values);
}

QCoro::Task<> ChannelService::deleteChannel(QString channelId)
{
    co_await deleteNamed(kChannels, channelId);
}

// None takes the channel out of its category by writing null.
QCoro::Task<> ChannelService::updateChannelCategory(QString channelId, std::optional<QString> categoryId)
{
    const QJsonObject values = jsonField(QStringLiteral("category_id"), nullable(categoryId));
    co_await updateNamed(kChannels, channelId, values);
}

// Replaces the whole stored list, so `channelIds` must be complete: passing two of three ids drops
// the third from the order. The write goes to the server's row and therefore fails if that row may
// not be changed.
QCoro::Task<> ChannelService::updateChannelOrder(QString serverId, QStringList channelIds)
{
    const QJsonObject values = jsonField(QStringLiteral("channel_order"), QJsonArray::fromStringList(channelIds));
    co_await updateNamed(kServers, serverId, values);
}

// Comes without an order, as in fetchChannels; the matching list is the server's "category_order".
QCoro::Task<QList<models::ChannelCategory>> ChannelService::fetchCategories(QString serverId)
{
    supabase::PostgrestQuery query = m_client.from(kCategories);
    query.select().eq(kServerId, serverId);
    const QJsonArray rows = co_await query.execute();
    QList<models::ChannelCategory> categories;
    categories.reserve(rows.size());
    for (const QJsonValue &row : rows)
        categories.append(models::ChannelCategory::fromJson(row.toObject()));
    co_return categories;
}

QCoro::Task<models::ChannelCategory> ChannelService::createCategory(QString name, QString serverId)
{
    supabase::PostgrestQuery query = m_client.from(kCategories);
    query.insert(categoryInsert(name, serverId)).select();
    const QJsonObject row = co_await query.single();
    co_return models::ChannelCategory::fromJson(row);
}

QCoro::Task<> ChannelService::renameCategory(QString categoryId, QString name)
{
    const QJsonObject values = jsonField(kName, name);
    co_await updateNamed(kCategories, categoryId, values);
}

// Only the category's row is deleted here; no request is made for the channels that were in it.
QCoro::Task<> ChannelService::deleteCategory(QString categoryId)
{
    co_await deleteNamed(kCategories, categoryId);
}

// Like updateChannelOrder, this overwrites the full list in the server's row, so of two writes the
// later one stands.
QCoro::Task<> ChannelService::updateCategoryOrder(QString serverId, QStringList categoryIds)
{
    const QJsonObject values = jsonField(QStringLiteral("category_order"), QJsonArray::fromStringList(categoryIds));
    co_await updateNamed(kServers, serverId, values);
}

} // namespace quenli::services
