#pragma once

#include "core/utc_time.h"

#include <QColor>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace quenli::models {

/// One row of "server_roles".
struct Role {
    QString id;
    QString serverId;
    QString name;
    /// "#" and six hexadecimal digits, as the role editor stores it.
    std::optional<QString> color;
    std::optional<QString> icon;
    /// Permission mask (see Permissions).
    qint64 permissions = 0;
    /// The server's default role, which every member has.
    bool isDefault = false;
    core::UtcTime createdAt;

    static Role fromJson(const QJsonObject &row);
    QJsonObject toJson() const;

    /// The colour as an opaque QColor. The first "#" is dropped wherever it stands;
    /// anything but exactly six hexadecimal digits left gives none.
    std::optional<QColor> displayColor() const;

    bool operator==(const Role &) const = default;
};

} // namespace quenli::models
