/*
 * Wires the role, ban and permission override notifiers to the role service and the server
 * selection. The factories capture `this` and pointers to the client, the zone and the server
 * providers, so those must outlive the factories, and this object must stay at its address.
 */
#include "providers/role_providers.h"

namespace quenli::providers {

namespace {

QStringList channelIds(const QList<models::Channel> &channels)
{
    QStringList ids;
    ids.reserve(channels.size());
    for (const models::Channel &channel : channels)
        ids.append(channel.id);
    return ids;
}

} // namespace

RoleProviders::RoleProviders(supabase::SupabaseClient &client, core::ErrorZone &zone, ServerProviders &servers)
    : roleServiceProvider([c = &client] { return std::make_unique<services::RoleService>(*c); })
    , serverRolesProvider({ &servers.selectedServerIdProvider },
          [this, s = &servers, z = &zone] {
              // This notifier also receives the selected server's row and the server list, beside
              // the role service and the server id.
              return std::make_unique<ServerRolesNotifier>(roleServiceProvider.get(),
                  s->selectedServerIdProvider.read(),
                  SelectedServerRow(s->selectedServerProvider, s->serverServiceProvider.get()), s->serversProvider, *z);
          })
    , memberRolesMapProvider({ &servers.selectedServerIdProvider },
          [this, s = &servers, z = &zone] {
              return std::make_unique<MemberRolesNotifier>(
                  roleServiceProvider.get(), s->selectedServerIdProvider.read(), *z);
          })
    , serverBansProvider({ &servers.selectedServerIdProvider },
          [this, s = &servers] {
              return std::make_unique<ServerBansNotifier>(
                  roleServiceProvider.get(), s->selectedServerIdProvider.read());
          })
    , serverChannelOverridesProvider({ &servers.selectedServerIdProvider, &servers.channelsProvider },
          [this, s = &servers, z = &zone] {
              // The channel ids are copied when the notifier is built, which is why
              // channelsProvider is listed as a dependency next to the selected server.
              return std::make_unique<ServerChannelOverridesNotifier>(roleServiceProvider.get(),
                  s->selectedServerIdProvider.read(), channelIds(s->channelsProvider.read()), *z);
          })
    , channelOverridesProvider([this, z = &zone](const QString &channelId) {
        // Keyed by the channel id the caller passes, so it does not depend on the selected server.
        return std::make_unique<ChannelOverridesNotifier>(roleServiceProvider.get(), channelId, *z);
    })
{
}

} // namespace quenli::providers
