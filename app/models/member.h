#pragma once

#include "core/utc_time.h"

#include <QJsonObject>
#include <QString>

namespace quenli::models {

/// One row of "server_members". Member roles refer to `id`, not to the user id.
struct Member {
    QString id;
    QString serverId;
    QString userId;
    core::UtcTime joinedAt;

    static Member fromJson(const QJsonObject &row);
    QJsonObject toJson() const;

    bool operator==(const Member &) const = default;
};

} // namespace quenli::models
