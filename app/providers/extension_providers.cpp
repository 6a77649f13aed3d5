/*
 * Wires the extension holders to their queries. The two installation lists and the command list
 * read the selected server when they are computed and give an empty list without one. Each
 * installation list also opens a real-time channel that lives as long as one computation: a change
 * invalidates the scope, whose disposal removes the channel, and the next computation opens a new
 * one.
 */
#include "providers/extension_providers.h"

#include "providers/extension_queries.h"
#include "supabase/realtime_client.h"
#include "supabase/supabase_client.h"

#include <QPointer>

namespace quenli::providers {

using models::ExtensionListing;
using models::ServerExtension;
using models::SlashCommand;

ExtensionProviders::ExtensionProviders(supabase::SupabaseClient &client, supabase::RealtimeClient &realtime,
    core::ErrorZone &zone, state::Cell<std::optional<QString>> &selectedServerId)
    : serverExtensionsProvider({ &selectedServerId }, [this](state::Scope &scope) { return installed(scope, true); })
    , allServerExtensionsProvider(
          { &selectedServerId }, [this](state::Scope &scope) { return installed(scope, false); })
    , slashCommandsProvider({ &selectedServerId }, [this](state::Scope &) { return commands(); })
    , panelStateProvider([c = &client, r = &realtime, z = &zone](
                             const PanelKey &key) { return std::make_unique<PanelStateNotifier>(*c, *r, *z, key); },
          state::Disposal::AutoDispose)
    , extensionMarketplaceProvider([c = &client](const QString &query) {
        return std::make_unique<state::AsyncValue<QList<ExtensionListing>>>(
            [c, query](state::Scope &) { return fetchMarketplace(*c, query); });
    })
    , m_client(client)
    , m_realtime(realtime)
    , m_selectedServerId(selectedServerId)
{
    serverExtensionsProvider.setAutoDispose(true);
    allServerExtensionsProvider.setAutoDispose(true);
    slashCommandsProvider.setAutoDispose(true);
}

void ExtensionProviders::followInstallations(state::Scope &scope, const QString &channelName, const QString &serverId)
{
    // A guarded pointer, because the channel may be deleted before the scope is disposed; the
    // disposal handler then has nothing to remove.
    QPointer<supabase::RealtimeChannel> channel = m_realtime.channel(channelName);
    // Any change computes the value again, which ends this computation and its channel.
    channel->onPostgresChanges(supabase::ChangeEvent::All, QStringLiteral("server_extensions"),
        supabase::ChangeFilter { QStringLiteral("server_id"), supabase::FilterOp::Eq, serverId },
        [s = &scope](const supabase::ChangePayload &) { s->invalidate(); });
    channel->subscribe();
    scope.onDispose([realtime = &m_realtime, channel] {
        if (channel)
            realtime->removeChannel(channel);
    });
}

QCoro::Task<QList<ServerExtension>> ExtensionProviders::installed(state::Scope &scope, bool enabledOnly)
{
    // A plain read is enough: the constructor names this cell as a dependency of the holders, and
    // that is what brings a new computation when the selection changes.
    const std::optional<QString> serverId = m_selectedServerId.read();
    if (!serverId)
        co_return QList<ServerExtension> {};
    // Both lists can be watched at once, so each needs a channel name of its own. For server "s1"
    // they are "ext_panel:s1" and "ext_all:s1", and closing one leaves the other open.
    const QString prefix = enabledOnly ? QStringLiteral("ext_panel:") : QStringLiteral("ext_all:");
    // Set up before the query is sent, so a change reported while the query runs can already
    // invalidate the result.
    followInstallations(scope, prefix + *serverId, *serverId);
    co_return co_await fetchServerExtensions(m_client, *serverId, enabledOnly);
}

// Takes no scope and opens no channel, unlike installed().
QCoro::Task<QList<SlashCommand>> ExtensionProviders::commands()
{
    const std::optional<QString> serverId = m_selectedServerId.read();
    if (!serverId)
        co_return QList<SlashCommand> {};
    co_return co_await fetchSlashCommands(m_client, *serverId);
}

} // namespace quenli::providers
