#pragma once

#include "social_fixture.h"

#include <QJsonObject>
#include <QString>

namespace quenli::testing {

/// A marketplace extension, approved unless `extra` says otherwise; its id.
inline QString insertExtension(const QString &name, const QJsonObject &extra = {})
{
    QJsonObject row = extra;
    row.insert(QStringLiteral("name"), name);
    if (!row.contains(QLatin1String("status")))
        row.insert(QStringLiteral("status"), QStringLiteral("approved"));
    return idOf(runTask(admin().from(QStringLiteral("extensions")).insert(row).select(QStringLiteral("id")).single()));
}

/// Installs an extension in a server; the installation's id.
inline QString install(const QString &serverId, const QString &extensionId, bool enabled = true)
{
    return idOf(
        runTask(admin()
                    .from(QStringLiteral("server_extensions"))
                    .insert(object({ { QStringLiteral("server_id"), serverId },
                        { QStringLiteral("extension_id"), extensionId }, { QStringLiteral("enabled"), enabled } }))
                    .select(QStringLiteral("id"))
                    .single()));
}

} // namespace quenli::testing
