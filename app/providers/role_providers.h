#pragma once

#include "providers/channel_overrides_notifier.h"
#include "providers/member_roles_notifier.h"
#include "providers/server_bans_notifier.h"
#include "providers/server_channel_overrides_notifier.h"
#include "providers/server_providers.h"
#include "providers/server_roles_notifier.h"
#include "services/role_service.h"
#include "state/family.h"
#include "state/holder.h"
#include "state/service.h"

namespace quenli::core {
class ErrorZone;
}

namespace quenli::supabase {
class SupabaseClient;
}

namespace quenli::providers {

/// The holders of the selected server's roles, role assignments, bans and
/// channel overrides, kept for the whole run and built anew with the
/// selected server (the whole-server overrides also with every new channel
/// list). The per-channel override entries are kept once created.
class RoleProviders {
public:
    RoleProviders(supabase::SupabaseClient &client, core::ErrorZone &zone, ServerProviders &servers);

    state::Service<services::RoleService> roleServiceProvider;
    state::Holder<ServerRolesNotifier> serverRolesProvider;
    state::Holder<MemberRolesNotifier> memberRolesMapProvider;
    state::Holder<ServerBansNotifier> serverBansProvider;
    state::Holder<ServerChannelOverridesNotifier> serverChannelOverridesProvider;
    /// Keyed by channel id.
    state::Family<QString, ChannelOverridesNotifier> channelOverridesProvider;
};

} // namespace quenli::providers
