/*
 * Chooses the backend's address and key independently: an unset or empty variable falls back to
 * the build's value, so overriding the address alone keeps the built-in key. Initialization is
 * left to the client.
 */
#include "providers/backend_client.h"

namespace quenli::providers {

supabase::ClientOptions backendClientOptions(const QProcessEnvironment &environment)
{
    supabase::ClientOptions options;
    const QString url = environment.value(QStringLiteral("QUENLI_BACKEND_URL"));
    const QString key = environment.value(QStringLiteral("QUENLI_ANON_KEY"));
    options.baseUrl = QUrl(url.isEmpty() ? QStringLiteral(QUENLI_BACKEND_URL) : url);
    options.anonKey = key.isEmpty() ? QStringLiteral(QUENLI_ANON_KEY) : key;
    return options;
}

QCoro::Task<> initializeBackendClient(supabase::SupabaseClient &client)
{
    co_await client.initialize();
}

} // namespace quenli::providers
