#pragma once

#include "core/clock.h"
#include "supabase/secret_store.h"
#include "supabase/supabase_client.h"
#include "supabase/transport.h"
#include "support/backend_main.h"
#include "support/coro_test.h"

#include <QJsonArray>
#include <QJsonObject>

#include <memory>

namespace quenli::testing {

/// A client of the local backend over the real network stack.
struct BackendClient {
    /// `privileged`: the service key stands in for the anonymous key, so
    /// requests pass the row rules (fixture set-up and shape checks).
    explicit BackendClient(bool privileged, supabase::SecretStore *secrets = nullptr)
        : store(secrets ? nullptr : std::make_unique<supabase::InMemorySecretStore>())
        , client(supabase::ClientOptions { backend().url(), privileged ? backend().serviceKey() : backend().anonKey() },
              transport, secrets ? *secrets : *store, clock)
    {
    }

    supabase::NetworkTransport transport;
    std::unique_ptr<supabase::InMemorySecretStore> store;
    core::SystemClock clock;
    supabase::SupabaseClient client;
};

inline QJsonObject row(std::initializer_list<QPair<QString, QJsonValue>> pairs)
{
    QJsonObject o;
    for (const auto &pair : pairs)
        o.insert(pair.first, pair.second);
    return o;
}

inline QString idOf(const QJsonObject &object)
{
    return object.value(QLatin1String("id")).toString();
}

inline QStringList column(const QJsonArray &rows, const QString &name)
{
    QStringList values;
    for (const QJsonValue &value : rows)
        values.append(value.toObject().value(name).toString());
    return values;
}

} // namespace quenli::testing
