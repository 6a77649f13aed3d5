#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace quenli::utils {

/// The kind of a content block: ":::embed", ":::slash" or ":::card".
enum class EmbedType { BotEmbed, SlashCommand, UserCard };

/// "EmbedType.botEmbed", "EmbedType.slashCommand", "EmbedType.userCard".
QString textForm(EmbedType type);

/// One name/value row of a bot embed.
struct EmbedField {
    QString name;
    QString value;
    bool isInline = false;

    /// Absent "name"/"value" give empty texts, absent "inline" false; a wrong kind throws.
    static EmbedField fromJson(const QJsonObject &object);

    bool operator==(const EmbedField &) const = default;
};

/// The record one content block becomes. An embed sets the first seven fields,
/// a slash block `type`, `command` and `args`, a card `type`, `title`,
/// `description` and `color`.
struct EmbedData {
    EmbedType type = EmbedType::BotEmbed;
    std::optional<QString> title;
    std::optional<QString> description;
    /// As written in the block, e.g. "#5865F2".
    std::optional<QString> color;
    QList<EmbedField> fields;
    std::optional<QString> image;
    std::optional<QString> footer;
    std::optional<QString> command;
    std::optional<QString> args;

    /// The data of a block with kind word `kind` ("embed", "slash", "card"), or
    /// none when its body cannot be read. Never throws.
    static std::optional<EmbedData> tryParse(QStringView kind, const QString &body);

    /// Throw core::JsonTypeError on a key of the wrong kind.
    static EmbedData fromEmbedJson(const QJsonObject &object);
    static EmbedData fromSlashJson(const QJsonObject &object);
    /// "key: value" lines; the keys title, description and color are kept, the last line of a key wins.
    static EmbedData fromCardBlock(const QString &body);

    bool operator==(const EmbedData &) const = default;
};

} // namespace quenli::utils
