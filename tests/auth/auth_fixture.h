#pragma once

#include "supabase_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quenli::testing {

inline QByteArray jsonBytes(const QJsonValue &value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

/// A "users" row as the backend sends it.
inline QJsonObject userRow(const QString &id, const QString &lastSeen = QStringLiteral("2026-01-01T10:00:00Z"),
    const QString &status = QStringLiteral("online"))
{
    return QJsonObject { { QStringLiteral("id"), id }, { QStringLiteral("auth_id"), QStringLiteral("auth-") + id },
        { QStringLiteral("username"), QStringLiteral("name-") + id }, { QStringLiteral("display_name"), id.toUpper() },
        { QStringLiteral("status"), status }, { QStringLiteral("last_seen"), lastSeen },
        { QStringLiteral("created_at"), QStringLiteral("2025-06-01T00:00:00Z") } };
}

/// The services' debug lines since the test cleared them (see captureDebug).
inline QStringList debugLines;

/// A message handler keeping the services' debug lines in debugLines.
inline void captureDebug(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtDebugMsg && qstrcmp(context.category, "quenli.services") == 0)
        debugLines.append(message);
}

} // namespace quenli::testing
