/*
 * Wires the server-related holders into a dependency graph. Each holder or derived value names its
 * inputs in the braces and gets a function that builds it from their current values. The selected
 * server id drives members, channels and categories, while the selected server and channel are
 * found by id in the lists. The functions capture this and the constructor's references, so the
 * client, the zone and the user holder must outlive this object.
 */
#include "providers/server_providers.h"

#include "services/order_index.h"
#include "supabase/supabase_client.h"

namespace quenli::providers {

namespace {

// Returns a copy of the first match, so the result stays valid when the list is replaced.
template <class T> std::optional<T> findById(const QList<T> &items, const std::optional<QString> &id)
{
    if (!id)
        return std::nullopt;
    for (const T &item : items) {
        if (item.id == *id)
            return item;
    }
    return std::nullopt;
}

} // namespace

ServerProviders::ServerProviders(
    supabase::SupabaseClient &client, core::ErrorZone &zone, state::Holder<CurrentUserNotifier> &currentUser)
    : serverServiceProvider([c = &client] { return std::make_unique<services::ServerService>(*c); })
    , channelServiceProvider([c = &client] { return std::make_unique<services::ChannelService>(*c); })
    , serversProvider({ &currentUser },
          [this, z = &zone, user = &currentUser] {
              // Without a user record the notifier is built with no user id and therefore loads
              // nothing.
              const auto &me = user->read();
              return std::make_unique<ServersNotifier>(
                  serverServiceProvider.get(), me ? std::optional<QString>(me->id) : std::nullopt, *z);
          })
    , selectedServerProvider({ &selectedServerIdProvider, &serversProvider },
          [this] { return findById(serversProvider.read(), selectedServerIdProvider.read()); })
    , serverMembersProvider({ &selectedServerIdProvider },
          [this, c = &client, z = &zone] {
              return std::make_unique<ServerMembersNotifier>(
                  serverServiceProvider.get(), c->realtime(), selectedServerIdProvider.read(), *z);
          })
    , channelsProvider({ &selectedServerIdProvider },
          [this, z = &zone] {
              // Depends on the selected id alone. Were the server list an input too, each list
              // refresh would discard the loaded channels. The notifier gets the holder of the
              // list rather than the current list notifier, since that one may be rebuilt.
              return std::make_unique<ChannelsNotifier>(
                  channelServiceProvider.get(), selectedServerIdProvider.read(), serverRow(), serversProvider, *z);
          })
    , categoriesProvider({ &selectedServerIdProvider },
          [this, z = &zone] {
              return std::make_unique<CategoriesNotifier>(
                  channelServiceProvider.get(), selectedServerIdProvider.read(), serverRow(), serversProvider, *z);
          })
    , sortedChannelsProvider({ &channelsProvider, &selectedServerProvider },
          [this] {
              const std::optional<models::Server> &server = selectedServerProvider.read();
              // With no stored order the channels stay as the channel list has them. With the
              // order [c3, c1], channels c1, c2, c3 come out as c3, c1, c2.
              if (!server || server->channelOrder.isEmpty())
                  return channelsProvider.read();
              return services::sortedByOrder(channelsProvider.read(), server->channelOrder);
          })
    , selectedChannelProvider({ &selectedChannelIdProvider, &channelsProvider },
          [this] { return findById(channelsProvider.read(), selectedChannelIdProvider.read()); })
{
}

// The row reader holds only references to the derived server and the service, so handing out
// copies is cheap, but none may outlive this object.
SelectedServerRow ServerProviders::serverRow()
{
    return SelectedServerRow(selectedServerProvider, serverServiceProvider.get());
}

} // namespace quenli::providers
