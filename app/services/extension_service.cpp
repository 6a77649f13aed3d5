/*
 * Switches, removes and adds the rows that tie one extension to one server. Each method builds a
 * single query on the shared client and awaits it. The two that must leave a row behind request
 * its id back and hand the returned array to requireChanged; removal skips that check.
 */
#include "services/extension_service.h"

#include "services/backend_names.h"
#include "services/changed_rows.h"
#include "services/json_body.h"
#include "supabase/supabase_client.h"

#include <QJsonArray>

namespace quenli::services {

namespace {

const QString kInstallations = QStringLiteral("server_extensions");
const QString kExtensionId = QStringLiteral("extension_id");
const QString kEnabled = QStringLiteral("enabled");

// Conflicts are judged on the pair of server and extension, not on the row's own id, so installing
// twice meets the same row instead of adding a second.
supabase::UpsertOptions perServerAndExtension()
{
    supabase::UpsertOptions options;
    options.onConflict = QStringList { kServerId, kExtensionId };
    return options;
}

QJsonObject installation(const QString &serverId, const QString &extensionId)
{
    QJsonObject row = jsonPair(kServerId, serverId, kExtensionId, extensionId);
    // Written on every install, so an installation that had been switched off comes back on.
    row.insert(kEnabled, true);
    return row;
}

} // namespace

QCoro::Task<> ExtensionService::setEnabled(QString installationId, bool enabled)
{
    supabase::PostgrestQuery query = m_client.from(kInstallations);
    query.update(jsonField(kEnabled, enabled)).eq(kId, installationId).select(kId);
    const QJsonArray changed = co_await query.execute();
    requireChanged(changed);
}

QCoro::Task<> ExtensionService::uninstall(QString installationId)
{
    supabase::PostgrestQuery query = m_client.from(kInstallations);
    query.remove().eq(kId, installationId);
    co_await query.execute();
}

QCoro::Task<> ExtensionService::install(QString serverId, QString extensionId)
{
    supabase::PostgrestQuery query = m_client.from(kInstallations);
    query.upsert(installation(serverId, extensionId), perServerAndExtension()).select(kId);
    const QJsonArray changed = co_await query.execute();
    requireChanged(changed);
}

} // namespace quenli::services
