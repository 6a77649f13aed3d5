/*
 * Turns the body of a content block into an EmbedData record. tryParse picks the reader by the
 * kind word: a card is read line by line, embed and slash bodies are decoded as JSON and then read
 * key by key through core::JsonRow. The JSON readers throw core::JsonTypeError on a wrong kind,
 * which tryParse turns into an empty result, so one bad key costs the whole block.
 */
#include "utils/embed_data.h"

#include "core/errors.h"
#include "core/json_row.h"
#include "utils/json_object_p.h"

#include <QJsonArray>

namespace quenli::utils {

QString textForm(EmbedType type)
{
    switch (type) {
    case EmbedType::SlashCommand:
        return QStringLiteral("EmbedType.slashCommand");
    case EmbedType::UserCard:
        return QStringLiteral("EmbedType.userCard");
    // Leaves the switch for the return below, which gives every path a result.
    case EmbedType::BotEmbed:
        break;
    }
    return QStringLiteral("EmbedType.botEmbed");
}

EmbedField EmbedField::fromJson(const QJsonObject &object)
{
    const core::JsonRow row(object);
    EmbedField field;
    field.name = row.get<QString>(u"name", QString());
    field.value = row.get<QString>(u"value", QString());
    field.isInline = row.get<bool>(u"inline", false);
    return field;
}

EmbedData EmbedData::fromEmbedJson(const QJsonObject &object)
{
    const core::JsonRow row(object);
    EmbedData data;
    data.type = EmbedType::BotEmbed;
    data.title = row.opt<QString>(u"title");
    data.description = row.opt<QString>(u"description");
    data.color = row.opt<QString>(u"color");
    if (const auto fields = row.opt<QJsonArray>(u"fields")) {
        for (const QJsonValue &element : *fields) {
            // toObject would turn a non-object into an empty object, so without this check an
            // element such as 5 would become a field with empty texts.
            if (!element.isObject())
                throw core::JsonTypeError(
                    QStringLiteral("fields"), QStringLiteral("has an element that is not an object"));
            data.fields.append(EmbedField::fromJson(element.toObject()));
        }
    }
    data.image = row.opt<QString>(u"image");
    data.footer = row.opt<QString>(u"footer");
    return data;
}

EmbedData EmbedData::fromSlashJson(const QJsonObject &object)
{
    const core::JsonRow row(object);
    EmbedData data;
    data.type = EmbedType::SlashCommand;
    data.command = row.opt<QString>(u"command");
    data.args = row.opt<QString>(u"args");
    return data;
}

EmbedData EmbedData::fromCardBlock(const QString &body)
{
    EmbedData data;
    data.type = EmbedType::UserCard;
    for (QStringView line : QStringView(body).split(QLatin1Char('\n'))) {
        // Only the first colon separates: "Title : A: B" gives the key "title" and the value "A:
        // B". A bare "title:" sets an empty title, which differs from none.
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString key = line.left(colon).trimmed().toString().toLower();
        const QString value = line.mid(colon + 1).trimmed().toString();
        if (key == u"title")
            data.title = value;
        else if (key == u"description")
            data.description = value;
        else if (key == u"color")
            data.color = value;
    }
    return data;
}

std::optional<EmbedData> EmbedData::tryParse(QStringView kind, const QString &body)
{
    if (kind == u"card")
        return fromCardBlock(body);
    const bool embed = kind == u"embed";
    // An unknown kind is turned away before its body is decoded.
    if (!embed && kind != u"slash")
        return std::nullopt;
    const auto object = detail::decodeObject(body);
    if (!object)
        return std::nullopt;
    // The catch covers a wrong kind inside a field of an embed as well, since EmbedField::fromJson
    // runs within this call.
    try {
        return embed ? fromEmbedJson(*object) : fromSlashJson(*object);
    } catch (const core::JsonTypeError &) {
        return std::nullopt;
    }
}

} // namespace quenli::utils
