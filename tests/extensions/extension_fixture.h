#pragma once

#include "core/error_zone.h"
#include "providers/extension_providers.h"
#include "social_fixture.h"
#include "state/verbs.h"
#include "supabase/realtime_client.h"
#include "support/fake_realtime_server.h"

#include <memory>
#include <stdexcept>

namespace quenli::testing {

/// The extension holders of one client: REST on the local backend, the
/// real-time feed on a scriptable server, and a selected-server cell of their own.
struct Extensions {
    explicit Extensions(supabase::SupabaseClient &client)
        : zone([this](std::exception_ptr error) { errors.append(error); })
    {
        if (!feed.listen())
            throw std::runtime_error("the fake real-time server could not listen");
        QUrl endpoint = feed.baseUrl();
        endpoint.setScheme(QStringLiteral("ws"));
        endpoint.setPath(QStringLiteral("/realtime/v1"));
        core::Timings timings;
        timings.realtimeBackoffUnit = std::chrono::milliseconds(10);
        timings.realtimeIdleDisconnect = std::chrono::milliseconds(30);
        realtime = std::make_unique<supabase::RealtimeClient>(endpoint, QStringLiteral("anon"), timings);
        realtime->setErrorZone(&zone);
        providers = std::make_unique<providers::ExtensionProviders>(client, *realtime, zone, selectedServerId);
    }
    ~Extensions()
    {
        // The holders close their channels on the client they were given.
        providers.reset();
    }

    QList<std::exception_ptr> errors;
    core::ErrorZone zone;
    FakeRealtimeServer feed;
    std::unique_ptr<supabase::RealtimeClient> realtime;
    state::Cell<std::optional<QString>> selectedServerId;
    std::unique_ptr<providers::ExtensionProviders> providers;
};

/// A marketplace extension; its id.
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
