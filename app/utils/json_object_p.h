#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringView>

#include <optional>

namespace quenli::utils::detail {

/// The JSON object a block body holds, or none for malformed JSON or another kind of value.
inline std::optional<QJsonObject> decodeObject(QStringView body)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace quenli::utils::detail
