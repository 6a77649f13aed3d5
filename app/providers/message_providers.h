#pragma once

#include "core/utc_time.h"
#include "models/message.h"
#include "providers/channel_messages_notifier.h"
#include "providers/dm_messages_notifier.h"
#include "providers/pinned_messages_notifier.h"
#include "providers/quick_reactions_notifier.h"
#include "providers/reactions_notifier.h"
#include "services/message_service.h"
#include "state/cell.h"
#include "state/holder.h"
#include "state/service.h"

#include <optional>

namespace quenli::core {
class Preferences;
}

namespace quenli::supabase {
class SupabaseClient;
}

namespace quenli::providers {

class UserCacheNotifier;

/// The holders of the open conversation's messages, pins and reactions, and
/// the quick reactions. Each is built on first use and kept for the run;
/// switching conversation means calling `load` again.
class MessageProviders {
public:
    MessageProviders(
        supabase::SupabaseClient &client, core::Preferences &preferences, state::Holder<UserCacheNotifier> &userCache);
    MessageProviders(const MessageProviders &) = delete;
    MessageProviders &operator=(const MessageProviders &) = delete;

    state::Service<services::MessageService> messageServiceProvider;
    state::Holder<ReactionsNotifier> reactionsProvider;
    /// Older pages fetch their authors and reactions, as the first page's are fetched on opening.
    state::Holder<ChannelMessagesNotifier> channelMessagesProvider;
    state::Holder<DmMessagesNotifier> dmMessagesProvider;
    state::Holder<PinnedMessagesNotifier> pinnedMessagesProvider;
    state::Holder<PinnedDmMessagesNotifier> pinnedDmMessagesProvider;
    state::Holder<QuickReactionsNotifier> quickReactionsProvider;

    /// The message each composer answers.
    state::Cell<std::optional<models::Message>> replyToMessageProvider;
    state::Cell<std::optional<models::DirectMessage>> replyToDmProvider;
    /// The signed-in user's last-read time of the open conversation, where the
    /// list draws its "new messages" divider.
    state::Cell<std::optional<core::UtcTime>> channelNewMessageThresholdProvider;
    state::Cell<std::optional<core::UtcTime>> dmNewMessageThresholdProvider;

private:
    state::Holder<UserCacheNotifier> &m_userCache;
};

} // namespace quenli::providers
