#pragma once

#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

namespace quenli::testing {

/// The object of a JSON text written in a test; a typo fails loudly.
inline QJsonObject jsonObject(const char *text)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw std::invalid_argument(text);
    return document.object();
}

} // namespace quenli::testing
