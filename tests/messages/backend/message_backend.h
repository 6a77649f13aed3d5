#pragma once

#include "core/clock.h"
#include "services/message_service.h"
#include "supabase/secret_store.h"
#include "supabase/supabase_client.h"
#include "supabase/transport.h"
#include "support/backend_main.h"
#include "support/coro_test.h"

#include <QJsonObject>
#include <QList>

#include <memory>

namespace quenli::testing {

/// A client of the local backend with its message service and a record of
/// every request it sent.
struct BackendSession {
    /// `key`: the anonymous key for a user, the service key for fixture set-up.
    explicit BackendSession(const QString &key);

    supabase::NetworkTransport transport;
    supabase::InMemorySecretStore secrets;
    core::SystemClock clock;
    supabase::SupabaseClient client;
    services::MessageService service;
    QList<supabase::RequestRecord> requests;
};

/// A signed-up, signed-in user.
struct BackendUser {
    std::unique_ptr<BackendSession> session;
    /// users.id
    QString id;

    services::MessageService &service() { return session->service; }
};

/// The service role's session (row rules do not apply to it), made and ended
/// by main().
BackendSession &privileged();
void setPrivileged(BackendSession *session);
BackendUser signUp(const QString &stem);

} // namespace quenli::testing
