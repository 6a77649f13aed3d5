#pragma once

#include "providers/friendships_notifier.h"
#include "providers/notification_settings_notifiers.h"
#include "providers/unread_notifiers.h"
#include "services/friend_service.h"
#include "services/invite_service.h"
#include "services/notification_settings_service.h"
#include "services/unread_service.h"
#include "state/cell.h"
#include "state/holder.h"
#include "state/service.h"

#include <optional>

namespace quenli::core {
class ErrorZone;
}

namespace quenli::supabase {
class SupabaseClient;
}

namespace quenli::providers {

class AuthProviders;

/// The signed-in user's social state: friendships, unread sets, direct-message
/// activity and notification settings. Each per-user holder is built anew,
/// empty, and loads again whenever `currentUserProvider` publishes (sign-in,
/// every authentication event while signed in, every profile reload); signed
/// out it holds an empty value.
class SocialProviders {
public:
    SocialProviders(supabase::SupabaseClient &client, core::ErrorZone &zone, AuthProviders &auth);

    state::Service<services::FriendService> friendServiceProvider;
    state::Service<services::InviteService> inviteServiceProvider;
    state::Service<services::UnreadService> unreadServiceProvider;
    state::Service<services::NotificationSettingsService> notificationSettingsServiceProvider;

    state::Holder<FriendshipsNotifier> friendshipsProvider;
    state::Holder<UnreadChannelsNotifier> unreadChannelsProvider;
    state::Holder<UnreadDmsNotifier> unreadDmsProvider;
    state::Holder<DmLastActivityNotifier> dmLastActivityProvider;
    /// The friend whose conversation is open.
    state::Cell<std::optional<QString>> selectedFriendIdProvider;

    state::Holder<ChannelNotifSettingsNotifier> channelNotifSettingsProvider;
    state::Holder<ServerNotifSettingsNotifier> serverNotifSettingsProvider;
    state::Holder<MutedDmsNotifier> mutedDmsProvider;

private:
    std::optional<QString> signedInUserId();

    AuthProviders &m_auth;
};

} // namespace quenli::providers
