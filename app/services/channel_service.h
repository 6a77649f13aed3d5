#pragma once

#include "models/channel.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quenli::supabase {
class SupabaseClient;
}

namespace quenli::services {

/// Channels, categories and the two display orders on the server row.
/// Stateless; failures reach the caller unchanged. Writes to a named row ask
/// for it back and fail when no row changed. Creating a row does not add it
/// to an order list: the holders do.
class ChannelService {
public:
    explicit ChannelService(supabase::SupabaseClient &client)
        : m_client(client)
    {
    }

    /// In the order received.
    [[nodiscard]] QCoro::Task<QList<models::Channel>> fetchChannels(QString serverId);
    /// "name" and "server_id" of one channel, or none when no row is readable.
    [[nodiscard]] QCoro::Task<std::optional<QJsonObject>> fetchChannelLabel(QString channelId);
    /// Without a category id, "category_id" is left out of the insert.
    [[nodiscard]] QCoro::Task<models::Channel> createChannel(
        std::optional<QString> categoryId, QString name, QString serverId, models::ChannelType type);
    [[nodiscard]] QCoro::Task<> renameChannel(QString channelId, QString name);
    [[nodiscard]] QCoro::Task<> deleteChannel(QString channelId);
    /// None writes null: the channel stands outside every category.
    [[nodiscard]] QCoro::Task<> updateChannelCategory(QString channelId, std::optional<QString> categoryId);
    [[nodiscard]] QCoro::Task<> updateChannelOrder(QString serverId, QStringList channelIds);

    [[nodiscard]] QCoro::Task<QList<models::ChannelCategory>> fetchCategories(QString serverId);
    [[nodiscard]] QCoro::Task<models::ChannelCategory> createCategory(QString name, QString serverId);
    [[nodiscard]] QCoro::Task<> renameCategory(QString categoryId, QString name);
    [[nodiscard]] QCoro::Task<> deleteCategory(QString categoryId);
    [[nodiscard]] QCoro::Task<> updateCategoryOrder(QString serverId, QStringList categoryIds);

private:
    [[nodiscard]] QCoro::Task<> updateNamed(QString table, QString id, QJsonObject values);
    [[nodiscard]] QCoro::Task<> deleteNamed(QString table, QString id);

    supabase::SupabaseClient &m_client;
};

} // namespace quenli::services
