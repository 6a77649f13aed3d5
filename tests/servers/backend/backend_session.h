#pragma once

#include "core/clock.h"
#include "core/error_zone.h"
#include "providers/auth_providers.h"
#include "providers/permission_providers.h"
#include "providers/role_providers.h"
#include "providers/server_providers.h"
#include "supabase/secret_store.h"
#include "supabase/supabase_client.h"
#include "support/counting_transport.h"

#include "support/local_backend.h"
#include <optional>

#include "support/backend_main.h"
#include <QList>

#include <QString>

#include <exception>
#include <functional>
#include <memory>

namespace quenli::testing {

/// One freshly signed-up user of the local backend with the module's server,
/// role and permission holders, as the application builds them.
class BackendSession {
public:
    explicit BackendSession(const QString &stem);
    ~BackendSession();

    /// users.id of the signed-in user.
    QString userId();
    QString username() const { return m_username; }

    CountingTransport transport;
    supabase::InMemorySecretStore secrets;
    core::SystemClock clock;
    supabase::SupabaseClient client;
    QList<std::exception_ptr> errors;
    core::ErrorZone zone;
    std::unique_ptr<providers::AuthProviders> auth;
    std::unique_ptr<providers::ServerProviders> servers;
    std::unique_ptr<providers::RoleProviders> roles;
    std::unique_ptr<providers::PermissionProviders> permissions;

private:
    QString m_username;
};

} // namespace quenli::testing
