#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace quenli::services {

// Request bodies are built outside the coroutines: brace-initialised lists
// inside a co_await expression trip the compiler.
inline QJsonObject jsonField(const QString &key, const QJsonValue &value)
{
    QJsonObject object;
    object.insert(key, value);
    return object;
}

inline QJsonObject jsonPair(const QString &keyA, const QJsonValue &a, const QString &keyB, const QJsonValue &b)
{
    QJsonObject object = jsonField(keyA, a);
    object.insert(keyB, b);
    return object;
}

} // namespace quenli::services
