#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace quenli::models {

/// A marketplace entry: an "extensions" row with the submitter's names nested
/// under "users", and the vote counts the caller tallied.
struct ExtensionListing {
    QString id;
    QString name;
    std::optional<QString> description;
    std::optional<QString> version;
    std::optional<QString> iconUrl;
    QStringList permissions;
    std::optional<QString> category;
    int upvotes = 0;
    int downvotes = 0;
    /// The submitter's username, else display name.
    std::optional<QString> author;
    std::optional<QString> botDisplayName;

    /// Validates "long_description" and "screenshots" without keeping them.
    static ExtensionListing fromJson(const QJsonObject &row, int upvotes = 0, int downvotes = 0);

    bool operator==(const ExtensionListing &) const = default;
};

} // namespace quenli::models
