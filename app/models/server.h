#pragma once

#include "core/utc_time.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace quenli::models {

/// One row of "servers".
struct Server {
    QString id;
    QString name;
    /// Storage path "server-icons/<server id>/icon.jpg", as stored.
    std::optional<QString> iconUrl;
    QString ownerId;
    core::UtcTime createdAt;
    QStringList channelOrder;
    QStringList categoryOrder;
    /// Bottom-up: index 0 holds the default role.
    QStringList roleOrder;

    static Server fromJson(const QJsonObject &row);
    /// Leaves out the order lists: they change only through their own updates.
    QJsonObject toJson() const;

    bool operator==(const Server &) const = default;
};

} // namespace quenli::models
