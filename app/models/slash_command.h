#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace quenli::models {

/// A command an extension offers, from an "extension_slash_commands" row.
struct SlashCommand {
    QString extensionId;
    /// Without the leading "/".
    QString command;
    QString description;
    std::optional<QString> argsHint;

    /// Also requires a text "id" without keeping it.
    static SlashCommand fromJson(const QJsonObject &row);

    bool operator==(const SlashCommand &) const = default;
};

} // namespace quenli::models
