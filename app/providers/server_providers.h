#pragma once

#include "models/channel.h"
#include "models/server.h"
#include "providers/categories_notifier.h"
#include "providers/channels_notifier.h"
#include "providers/current_user_notifier.h"
#include "providers/server_members_notifier.h"
#include "providers/servers_notifier.h"
#include "services/channel_service.h"
#include "services/server_service.h"
#include "state/cell.h"
#include "state/derived.h"
#include "state/holder.h"
#include "state/service.h"

#include <QList>
#include <QString>

#include <optional>

namespace quenli::core {
class ErrorZone;
}

namespace quenli::supabase {
class SupabaseClient;
}

namespace quenli::providers {

/// The holders of the user's servers, the selection and the selected
/// server's members, channels and categories, kept for the whole run. The
/// list holders are built on first use and built anew when their key (the
/// user record, the selected server id) changes.
class ServerProviders {
public:
    ServerProviders(
        supabase::SupabaseClient &client, core::ErrorZone &zone, state::Holder<CurrentUserNotifier> &currentUser);

    state::Service<services::ServerService> serverServiceProvider;
    state::Service<services::ChannelService> channelServiceProvider;

    state::Holder<ServersNotifier> serversProvider;
    /// None: the home view.
    state::Cell<std::optional<QString>> selectedServerIdProvider;
    /// None while no server is selected or the list lacks it.
    state::Derived<std::optional<models::Server>> selectedServerProvider;
    state::Cell<QString> selectedHomePageProvider { QStringLiteral("friends") };
    state::Holder<ServerMembersNotifier> serverMembersProvider;

    state::Holder<ChannelsNotifier> channelsProvider;
    state::Holder<CategoriesNotifier> categoriesProvider;
    /// The channels in the selected server's channel order (unlisted last).
    state::Derived<QList<models::Channel>> sortedChannelsProvider;
    state::Cell<std::optional<QString>> selectedChannelIdProvider;
    /// None while the channel list lacks the selected id.
    state::Derived<std::optional<models::Channel>> selectedChannelProvider;

private:
    SelectedServerRow serverRow();
};

} // namespace quenli::providers
