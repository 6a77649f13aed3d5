#include "providers/extension_providers.h"

#include "providers/extension_queries.h"
#include "supabase/supabase_client.h"

namespace quenli::providers {

using models::ExtensionListing;
using models::ServerExtension;
using models::SlashCommand;

ExtensionProviders::ExtensionProviders(
    supabase::SupabaseClient &client, core::ErrorZone &zone, state::Cell<std::optional<QString>> &selectedServerId)
    : serverExtensionsProvider({ &selectedServerId }, [this](state::Scope &scope) { return installed(scope, true); })
    , allServerExtensionsProvider(
          { &selectedServerId }, [this](state::Scope &scope) { return installed(scope, false); })
    , slashCommandsProvider({ &selectedServerId }, [this](state::Scope &) { return commands(); })
    , panelStateProvider(
          [c = &client, z = &zone](const PanelKey &key) { return std::make_unique<PanelStateNotifier>(*c, *z, key); },
          state::Disposal::AutoDispose)
    , extensionMarketplaceProvider([c = &client](const QString &query) {
        return std::make_unique<state::AsyncValue<QList<ExtensionListing>>>(
            [c, query](state::Scope &) { return fetchMarketplace(*c, query); });
    })
    , m_client(client)
    , m_selectedServerId(selectedServerId)
{
    serverExtensionsProvider.setAutoDispose(true);
    allServerExtensionsProvider.setAutoDispose(true);
    slashCommandsProvider.setAutoDispose(true);
}

QCoro::Task<QList<ServerExtension>> ExtensionProviders::installed(state::Scope &scope, bool enabledOnly)
{
    Q_UNUSED(scope);
    const std::optional<QString> serverId = m_selectedServerId.read();
    if (!serverId)
        co_return QList<ServerExtension> {};
    co_return co_await fetchServerExtensions(m_client, *serverId, enabledOnly);
}

QCoro::Task<QList<SlashCommand>> ExtensionProviders::commands()
{
    const std::optional<QString> serverId = m_selectedServerId.read();
    if (!serverId)
        co_return QList<SlashCommand> {};
    co_return co_await fetchSlashCommands(m_client, *serverId);
}

} // namespace quenli::providers
