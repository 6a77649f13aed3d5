#include "providers/backend_client.h"

namespace quenli::providers {

using namespace Qt::StringLiterals;

supabase::ClientOptions backendClientOptions(const QProcessEnvironment &environment)
{
    supabase::ClientOptions options;
    const QString url = environment.value(u"QUENLI_BACKEND_URL"_s);
    const QString key = environment.value(u"QUENLI_ANON_KEY"_s);
    options.baseUrl = QUrl(url.isEmpty() ? QStringLiteral(QUENLI_BACKEND_URL) : url);
    options.anonKey = key.isEmpty() ? QStringLiteral(QUENLI_ANON_KEY) : key;
    return options;
}

QCoro::Task<> initializeBackendClient(supabase::SupabaseClient &client)
{
    co_await client.initialize();
}

} // namespace quenli::providers
