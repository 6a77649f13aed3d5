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
class SupabaseClient;
}

namespace quenli::providers {

/// The extensions of the selected server, their slash commands, their live
/// panels and the marketplace. The lists follow the selected server and end
/// one event-loop turn after nobody watches them; a failed query makes the
/// value an error. Marketplace results are kept per query text for the run.
class ExtensionProviders {
public:
    ExtensionProviders(
        supabase::SupabaseClient &client, core::ErrorZone &zone, state::Cell<std::optional<QString>> &selectedServerId);

    /// The enabled extensions, newest installation first.
    state::AsyncValue<QList<models::ServerExtension>> serverExtensionsProvider;
    /// Every extension, enabled or not.
    state::AsyncValue<QList<models::ServerExtension>> allServerExtensionsProvider;
    /// The enabled extensions' commands, from Z to A.
    state::AsyncValue<QList<models::SlashCommand>> slashCommandsProvider;
    state::Family<PanelKey, PanelStateNotifier> panelStateProvider;
    state::Family<QString, state::AsyncValue<QList<models::ExtensionListing>>> extensionMarketplaceProvider;

private:
    QCoro::Task<QList<models::ServerExtension>> installed(state::Scope &scope, bool enabledOnly);
    QCoro::Task<QList<models::SlashCommand>> commands();

    supabase::SupabaseClient &m_client;
    state::Cell<std::optional<QString>> &m_selectedServerId;
};

} // namespace quenli::providers
