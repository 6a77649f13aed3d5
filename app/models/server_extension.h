#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace quenli::models {

/// An extension installed in a server: a "server_extensions" row with the
/// extension's "extensions" row nested under "extensions".
struct ServerExtension {
    /// The installation row id.
    QString id;
    QString extensionId;
    QString name;
    std::optional<QString> iconUrl;
    std::optional<QString> description;
    std::optional<QString> version;
    QStringList permissions;
    std::optional<QString> webhookUrl;
    bool enabled = true;
    std::optional<QString> updateReason;
    std::optional<QString> botDisplayName;

    /// A missing or null nested object reads as empty: name "Extension", no permissions.
    static ServerExtension fromJson(const QJsonObject &row);

    bool operator==(const ServerExtension &) const = default;
};

} // namespace quenli::models
