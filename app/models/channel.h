#pragma once

#include "core/utc_time.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace quenli::models {

enum class ChannelType { Text, Voice };

/// "text" or "voice".
QString storedName(ChannelType type);
/// "ChannelType.text" or "ChannelType.voice".
QString textForm(ChannelType type);
/// Exactly "voice" is a voice channel; any other text is a text channel.
ChannelType channelTypeFromStored(const QString &text);

/// One row of "channels".
struct Channel {
    QString id;
    QString serverId;
    QString name;
    ChannelType type = ChannelType::Text;
    std::optional<QString> description;
    /// None: uncategorised.
    std::optional<QString> categoryId;
    core::UtcTime createdAt;

    static Channel fromJson(const QJsonObject &row);
    QJsonObject toJson() const;

    bool operator==(const Channel &) const = default;
};

/// One row of "channel_categories".
struct ChannelCategory {
    QString id;
    QString serverId;
    QString name;
    core::UtcTime createdAt;

    static ChannelCategory fromJson(const QJsonObject &row);
    QJsonObject toJson() const;

    bool operator==(const ChannelCategory &) const = default;
};

} // namespace quenli::models
