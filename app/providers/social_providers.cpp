#include "providers/social_providers.h"

#include "providers/auth_providers.h"

namespace quenli::providers {

SocialProviders::SocialProviders(supabase::SupabaseClient &client, core::ErrorZone &zone, AuthProviders &auth)
    : friendServiceProvider([c = &client] { return std::make_unique<services::FriendService>(*c); })
    , inviteServiceProvider([c = &client] { return std::make_unique<services::InviteService>(*c); })
    , unreadServiceProvider([c = &client] { return std::make_unique<services::UnreadService>(*c); })
    , notificationSettingsServiceProvider(
          [c = &client] { return std::make_unique<services::NotificationSettingsService>(*c); })
    , friendshipsProvider({ &auth.currentUserProvider },
          [this, z = &zone] {
              return std::make_unique<FriendshipsNotifier>(friendServiceProvider.get(), *z, signedInUserId());
          })
    , unreadChannelsProvider({ &auth.currentUserProvider },
          [this, z = &zone] {
              return std::make_unique<UnreadChannelsNotifier>(unreadServiceProvider.get(), *z, signedInUserId());
          })
    , unreadDmsProvider({ &auth.currentUserProvider },
          [this, z = &zone] {
              return std::make_unique<UnreadDmsNotifier>(unreadServiceProvider.get(), *z, signedInUserId());
          })
    , dmLastActivityProvider({ &auth.currentUserProvider },
          [this, z = &zone] {
              return std::make_unique<DmLastActivityNotifier>(unreadServiceProvider.get(), *z, signedInUserId());
          })
    , channelNotifSettingsProvider({ &auth.currentUserProvider },
          [this, z = &zone] {
              return std::make_unique<ChannelNotifSettingsNotifier>(
                  notificationSettingsServiceProvider.get(), *z, signedInUserId());
          })
    , serverNotifSettingsProvider({ &auth.currentUserProvider },
          [this, z = &zone] {
              return std::make_unique<ServerNotifSettingsNotifier>(
                  notificationSettingsServiceProvider.get(), *z, signedInUserId());
          })
    , mutedDmsProvider({ &auth.currentUserProvider },
          [this, z = &zone] {
              return std::make_unique<MutedDmsNotifier>(
                  notificationSettingsServiceProvider.get(), *z, signedInUserId());
          })
    , m_auth(auth)
{
}

std::optional<QString> SocialProviders::signedInUserId()
{
    const auto &user = m_auth.currentUserProvider.read();
    return user ? std::optional<QString>(user->id) : std::nullopt;
}

} // namespace quenli::providers
