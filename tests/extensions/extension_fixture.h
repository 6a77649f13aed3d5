#pragma once

#include "core/error_zone.h"
#include "extension_rows.h"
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

inline QStringList extensionIds(const QList<models::ServerExtension> &extensions)
{
    QStringList ids;
    for (const models::ServerExtension &extension : extensions)
        ids.append(extension.extensionId);
    return ids;
}

} // namespace quenli::testing
