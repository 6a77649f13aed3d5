#pragma once

#include "core/clock.h"
#include "supabase/secret_store.h"
#include "supabase/supabase_client.h"
#include "support/backend_main.h"
#include "support/coro_test.h"
#include "support/counting_transport.h"

#include <QJsonArray>
#include <QJsonObject>

#include <memory>

namespace quenli::testing {

/// A client of the local backend over the real network stack, counting its requests.
struct BackendClient {
    /// `privileged`: the service key stands in for the anonymous key, so
    /// requests pass the row rules (fixture set-up only).
    explicit BackendClient(bool privileged = false);

    CountingTransport transport;
    supabase::InMemorySecretStore secrets;
    core::SystemClock clock;
    int requests = 0;
    supabase::SupabaseClient client;
};

/// A new account, signed up and signed in on its own client.
struct Account : BackendClient {
    explicit Account(const QString &stem);

    QString email;
    QString password;
    QString username;
    /// users.id
    QString userId;

    /// Signs this account in on another client (its previous session ends).
    void signInOn(supabase::SupabaseClient &other) const;
};

/// The service-key client for set-up that the row rules would refuse.
supabase::SupabaseClient &admin();

QJsonObject object(std::initializer_list<QPair<QString, QJsonValue>> pairs);
QString idOf(const QJsonObject &row);

/// A server owned by `owner`, who is its first member; its id.
QString createServer(Account &owner, const QString &name = QStringLiteral("Den"));
/// A text channel of the server, made by its owner; its id.
QString createChannel(Account &owner, const QString &serverId, const QString &name = QStringLiteral("general"));

} // namespace quenli::testing
