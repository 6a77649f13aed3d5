#pragma once

#include "models/extension_listing.h"
#include "models/server_extension.h"
#include "models/slash_command.h"
#include "providers/panel_state_notifier.h"
#include "state/async_value.h"
#include "state/cell.h"
#include "state/family.h"

#include <QCoroTask>
#include <QList>

#include <optional>

namespace quenli::core {
class ErrorZone;
}

namespace quenli::supabase {
class RealtimeClient;
class SupabaseClient;
}

namespace quenli::providers {

/// The extensions of the selected server, their slash commands, their live
/// panels and the marketplace. The lists follow the selected server and end
/// one event-loop turn after nobody watches them, closing their real-time
/// channels; a failed query makes the value an error. Marketplace results are
/// kept per query text for the run.
class ExtensionProviders {
public:
    /// `realtime` (normally `client.realtime()`) must outlive these holders: they close their channels on it.
    ExtensionProviders(supabase::SupabaseClient &client, supabase::RealtimeClient &realtime, core::ErrorZone &zone,
        state::Cell<std::optional<QString>> &selectedServerId);

    /// The enabled extensions, newest installation first; computed again on
    /// every change of the server's installations ("ext_panel:" + server id).
    state::AsyncValue<QList<models::ServerExtension>> serverExtensionsProvider;
    /// Every extension, enabled or not ("ext_all:" + server id).
    state::AsyncValue<QList<models::ServerExtension>> allServerExtensionsProvider;
    /// The enabled extensions' commands, from Z to A.
    state::AsyncValue<QList<models::SlashCommand>> slashCommandsProvider;
    state::Family<PanelKey, PanelStateNotifier> panelStateProvider;
    state::Family<QString, state::AsyncValue<QList<models::ExtensionListing>>> extensionMarketplaceProvider;

private:
    [[nodiscard]] QCoro::Task<QList<models::ServerExtension>> installed(state::Scope &scope, bool enabledOnly);
    [[nodiscard]] QCoro::Task<QList<models::SlashCommand>> commands();
    void followInstallations(state::Scope &scope, const QString &channelName, const QString &serverId);

    supabase::SupabaseClient &m_client;
    supabase::RealtimeClient &m_realtime;
    state::Cell<std::optional<QString>> &m_selectedServerId;
};

} // namespace quenli::providers
