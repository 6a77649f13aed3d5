#pragma once

#include "models/friendship.h"
#include "providers/call_service.h"
#include "providers/voice_presence_observer.h"
#include "providers/voice_service.h"
#include "state/cell.h"
#include "state/holder.h"
#include "state/service.h"

#include <QSet>
#include <QString>

#include <optional>

namespace quenli::core {
class ErrorZone;
}

namespace quenli::supabase {
class SupabaseClient;
}

namespace quenli::providers {

class AuthProviders;
class SocialProviders;

/// The voice room, the one-to-one calls and the voice presence, kept for the run.
class VoiceProviders {
public:
    VoiceProviders(
        supabase::SupabaseClient &client, core::ErrorZone &zone, AuthProviders &auth, SocialProviders &social);
    ~VoiceProviders();
    VoiceProviders(const VoiceProviders &) = delete;
    VoiceProviders &operator=(const VoiceProviders &) = delete;

    /// The joined room's id, or none.
    state::Cell<std::optional<QString>> voiceChannelIdProvider;
    state::Service<providers::VoiceService> voiceServiceProvider;
    /// A friend ringing the user.
    state::Cell<std::optional<models::Friendship>> incomingCallProvider;
    state::Cell<std::optional<QString>> activeCallFriendIdProvider;
    /// Friends whose pair's call is ringing or active.
    state::Cell<QSet<QString>> friendsInCallProvider;
    /// Built on first use; it follows the friendships from then on.
    state::Service<providers::CallService> callServiceProvider;
    state::Holder<providers::VoicePresenceObserver> voicePresenceObserverProvider;

private:
    std::optional<QString> ownUserId();

    AuthProviders &m_auth;
    SocialProviders &m_social;
};

} // namespace quenli::providers
