#include "providers/voice_providers.h"

#include "providers/auth_providers.h"
#include "providers/social_providers.h"
#include "state/verbs.h"

namespace quenli::providers {

VoiceProviders::VoiceProviders(
    supabase::SupabaseClient &client, core::ErrorZone &zone, AuthProviders &auth, SocialProviders &social)
    : voiceServiceProvider([this, c = &client, z = &zone] {
        return std::make_unique<providers::VoiceService>(
            *c, *z, voiceChannelIdProvider, [this] { return ownUserId(); });
    })
    , callServiceProvider([this, c = &client, z = &zone] {
        auto service = std::make_unique<providers::CallService>(*c, *z, voiceServiceProvider.get(),
            providers::CallCells { incomingCallProvider, activeCallFriendIdProvider, friendsInCallProvider });
        // Ringing calls reach the user through the friendships the holders keep current.
        state::watch(service.get(), m_social.friendshipsProvider,
            [this, s = service.get()](
                const FriendshipsState &friendships) { s->followFriendships(ownUserId(), friendships.friendships); });
        return service;
    })
    , voicePresenceObserverProvider([this, c = &client] {
        return std::make_unique<providers::VoicePresenceObserver>(*c, [this]() -> std::optional<QString> {
            const auto user = m_auth.authServiceProvider.get().currentAuthUser();
            return user ? std::optional<QString>(user->id()) : std::nullopt;
        });
    })
    , m_auth(auth)
    , m_social(social)
{
}

VoiceProviders::~VoiceProviders() = default;

std::optional<QString> VoiceProviders::ownUserId()
{
    const auto &user = m_auth.currentUserProvider.read();
    return user ? std::optional<QString>(user->id) : std::nullopt;
}

} // namespace quenli::providers
